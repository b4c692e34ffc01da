#pragma once
// The languages Glossan offers, read from its own document Glossan.XML beside the program: under
// the root element "Glossan", one "Language" element per language with the dialog's texts in it
// and, as "NameLanguage" children, the names of every offered language written in it. Element
// names are taken in any letter case; missing attributes are empty. The document is only read.
//
// CLanguageChoice is the dialog's state over the list: which item's texts are shown and which
// name is selected, looked up by the exact language code. No Qt; one thread.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/xml/Xml.h"

namespace vexo::glossan {

struct CLanguageName {
  std::wstring land;  // the language code it names
  std::wstring name;
};

struct CLanguageItem {
  std::wstring land;  // the code, "ENU" and the like: the item's key
  std::wstring title;
  std::wstring label;
  std::wstring ok;
  std::wstring cancel;
  std::vector<CLanguageName> names;
};

inline constexpr wchar_t kDocumentName[] = L"Glossan.XML";
inline constexpr wchar_t kDefaultLand[] = L"ENU";

// The items of the document, in document order; none without a "Glossan" root.
std::vector<CLanguageItem> LanguageListXML(const XmlDocument& document);
// The file's items; throws renovo::ErrorXML (1118 "Error m_XMLDOM->load" with the load's code,
// 1113 "Error get_firstChild" for a document without nodes) when it cannot be read.
std::vector<CLanguageItem> LoadLanguageList(const std::filesystem::path& file);

class CLanguageChoice {
 public:
  explicit CLanguageChoice(std::vector<CLanguageItem> items) : m_items(std::move(items)) {}

  // The item of the code, else the one of "ENU", becomes the current item, with the name of its
  // own language selected; false, with no current item, when neither is there.
  bool Open(const std::wstring& code);
  // The item of the chosen name's language becomes the current one, with that language's own name
  // selected; false, with nothing changed, when the current item has no such name or the name's
  // language has no item.
  bool Choose(const std::wstring& name);

  const CLanguageItem* Current() const { return m_current ? &m_items[*m_current] : nullptr; }
  // The selected entry among the current item's names; nothing when no name matches.
  std::optional<std::size_t> Selected() const { return m_selected; }

 private:
  std::optional<std::size_t> Find(const std::wstring& land) const;
  void MakeCurrent(std::size_t item, const std::wstring& selectedLand);

  std::vector<CLanguageItem> m_items;
  std::optional<std::size_t> m_current;
  std::optional<std::size_t> m_selected;
};

}  // namespace vexo::glossan
