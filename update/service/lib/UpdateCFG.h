#pragma once
// The installation's configuration, "Renovo.XML": one "Renovo" element whose attributes hold the
// update runner's plan and the installation's GUID. The object keeps its DOM document and element,
// so that writing the fields back leaves attributes it does not know in place. Every failure
// throws ErrorUPD. One thread at a time.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/xml/Xml.h"
#include "update/service/lib/Guid.h"

namespace vexo::renovo {

// A node of an update document tree: its parent and its element.
class CNodeUpdateCFG {
 public:
  CNodeUpdateCFG() = default;
  CNodeUpdateCFG(const CNodeUpdateCFG&) = delete;
  CNodeUpdateCFG& operator=(const CNodeUpdateCFG&) = delete;
  virtual ~CNodeUpdateCFG() = default;

  // Writes the node's fields into its element.
  virtual void XMLSave() = 0;
  virtual std::int32_t GetType() const = 0;
  virtual XmlDocument GetDocument() const { return {}; }
  // Passed up to the topmost node, which handles it; the base handles nothing.
  virtual void NotifyRoot(std::intptr_t argument);
  virtual void NotifyRoot2(std::intptr_t first, std::intptr_t second);

  void ClearParent() { m_parent = nullptr; }
  CNodeUpdateCFG* FindRoot();

 protected:
  CNodeUpdateCFG* m_parent = nullptr;
  XmlNode m_element;
};

class CUpdateCFG final : public CNodeUpdateCFG {
 public:
  static constexpr wchar_t kElement[] = L"Renovo";
  static constexpr wchar_t kFileName[] = L"Renovo.XML";

  CUpdateCFG() { Init(); }

  // The defaults; the two texts, the element and the document stay.
  void Init();
  // A new document holding the declaration version="1.0", without encoding.
  void XMLCreate();
  // Loading here is synchronous.
  bool IsAsync() const { return false; }
  void Close();
  void XMLLoadFile(const std::filesystem::path& path);
  void XMLLoadText(std::wstring_view text);
  // The first top-level element named "Renovo" (any case); none gives the defaults.
  void XMLRead();
  void XMLLoad(const XmlNode& element);
  // A new "Renovo" element appended to the document, then XMLSave.
  void XMLAppend();
  void XMLSave() override;
  std::int32_t GetType() const override { return 10; }
  XmlDocument GetDocument() const override { return m_XMLDOM; }
  void NotifyRoot(std::intptr_t) override {}
  void NotifyRoot2(std::intptr_t, std::intptr_t) override {}
  // The document's text, declaration included, without added line feeds.
  std::wstring GetXML() const;
  // The document with a line feed between every "><" under a UTF-8 declaration, readable by the
  // owner alone, since the GUID is a key.
  void XMLSaveFile(const std::filesystem::path& path) const;

  std::int32_t HourStart = -1;
  std::wstring PathStruct;
  std::wstring NameSoft;
  bool ManualOnly = false;
  bool DisableUpdate = false;
  bool UseBeta = false;
  Guid GUID;
  XmlDocument m_XMLDOM;
};

}  // namespace vexo::renovo
