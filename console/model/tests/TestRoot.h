#pragma once
// A root for the tests: records its messages and holds a document loaded from a text.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/model/RootB.h"

class TestRoot : public CRootB {
 public:
  void Message(const std::wstring& text, bool) override { messages.push_back(text); }
  void MessageF(const std::wstring& text, std::uint32_t, bool) override { messages.push_back(text); }

  // The root's document with this text; the "PULT" element becomes the root's.
  void Load(std::wstring_view text) {
    XMLCreateDoc();
    const auto r = m_document.LoadText(text);
    ASSERT_TRUE(r);
    m_element = m_document.DocumentElement();
  }
  // The first child element of the element with that name.
  static vexo::XmlNode Child(const vexo::XmlNode& e, std::wstring_view name) {
    for (vexo::XmlNode c = e.FirstChild(); c; c = c.NextSibling())
      if (c.NameIs(name)) return c;
    return {};
  }

  std::vector<std::wstring> messages;
};
