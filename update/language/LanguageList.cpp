/*
 * Turns the languages document into a list of items and moves a choice through that list.
 * LoadLanguageList throws when the file cannot be read and otherwise hands the document to
 * LanguageListXML. CLanguageChoice works by position: Open and Choose look an item up by its code
 * and pass its index to MakeCurrent, the one place that sets a current item together with its
 * selected name.
 */
#include "update/language/LanguageList.h"

#include "update/service/lib/ErrorUPD.h"

namespace vexo::glossan {
namespace {

std::wstring Attribute(const XmlNode& element, const wchar_t* name) {
  return element.GetAttribute(name).value_or(std::wstring());
}

}  // namespace

std::vector<CLanguageItem> LanguageListXML(const XmlDocument& document) {
  std::vector<CLanguageItem> items;
  XmlNode root;
  for (XmlNode n = document.FirstChild(); n; n = n.NextSibling())
    if (n.IsElement() && n.NameIsNoCase(L"Glossan")) {
      root = n;
      break;
    }
  // XmlNode tests false while unset, so a document without the root gives an empty list, not an
  // error.
  if (!root) return items;
  for (XmlNode e = root.FirstChild(); e; e = e.NextSibling()) {
    if (!e.IsElement() || !e.NameIsNoCase(L"Language")) continue;
    CLanguageItem item{Attribute(e, L"Land"), Attribute(e, L"Title"), Attribute(e, L"Label"),
                       Attribute(e, L"OK"),   Attribute(e, L"Cancel"), {}};
    for (XmlNode n = e.FirstChild(); n; n = n.NextSibling())
      if (n.IsElement() && n.NameIsNoCase(L"NameLanguage"))
        item.names.push_back({Attribute(n, L"Land"), Attribute(n, L"Name")});
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<CLanguageItem> LoadLanguageList(const std::filesystem::path& file) {
  XmlDocument document = XmlDocument::Create();
  const XmlResult loaded = document.LoadFile(file);
  if (!loaded) throw renovo::ErrorXML(renovo::XmlErrorText(renovo::str::kLoadFile), static_cast<std::int32_t>(loaded.code));
  if (!document.FirstChild())
    throw renovo::ErrorXML(renovo::XmlErrorText(renovo::str::kFirstChild), static_cast<std::int32_t>(xmlcode::kFail));
  return LanguageListXML(document);
}

std::optional<std::size_t> CLanguageChoice::Find(const std::wstring& land) const {
  for (std::size_t i = 0; i < m_items.size(); ++i)
    if (m_items[i].land == land) return i;
  return std::nullopt;
}

void CLanguageChoice::MakeCurrent(std::size_t item, const std::wstring& selectedLand) {
  m_current = item;
  // Cleared first, so that an item without a name for selectedLand ends with nothing selected; of
  // duplicate entries the first wins.
  m_selected.reset();
  const auto& names = m_items[item].names;
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i].land == selectedLand) {
      m_selected = i;
      break;
    }
}

bool CLanguageChoice::Open(const std::wstring& code) {
  auto item = Find(code);
  if (!item) item = Find(kDefaultLand);
  if (!item) {
    m_current.reset();
    m_selected.reset();
    return false;
  }
  // When the default stands in for a missing item, its own name is the one selected.
  MakeCurrent(*item, m_items[*item].land);
  return true;
}

bool CLanguageChoice::Choose(const std::wstring& name) {
  const CLanguageItem* current = Current();
  if (!current) return false;
  for (const CLanguageName& entry : current->names) {
    if (entry.name != name) continue;
    const auto item = Find(entry.land);
    if (!item) return false;
    // Choosing "Russian" among the ENU item's names leads by that entry's code RUS to the RUS
    // item, where the entry for RUS is selected in turn. The same language stays chosen, now
    // written in itself.
    MakeCurrent(*item, m_items[*item].land);
    return true;
  }
  return false;
}

}  // namespace vexo::glossan
