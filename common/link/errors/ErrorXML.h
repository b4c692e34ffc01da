#pragma once
// The exception of the link, XML and start-up code, and the helpers that build failure texts.
// Thrown and caught by value; any thread may build one.
#include <cstdint>
#include <string>
#include <string_view>

class ErrorXML {
 public:
  ErrorXML() = default;
  ErrorXML(std::wstring text, std::uint32_t code) : m_text(std::move(text)), m_code(code) {}

  static ErrorXML FromRes(std::uint32_t id, std::uint32_t code);
  // "%s элемента %s" with the string-table text and the element's name.
  static ErrorXML FromResElement(std::uint32_t id, std::uint32_t code, std::wstring_view element);
  // "%s параметра %s элемента %s" with the string-table text, the parameter and the element.
  static ErrorXML FromResParam(std::uint32_t id, std::uint32_t code, std::wstring_view element,
                               std::wstring_view parameter);
  static ErrorXML FromTextElement(std::wstring_view text, std::uint32_t code, std::wstring_view element);
  static ErrorXML FromTextParam(std::wstring_view text, std::uint32_t code, std::wstring_view element,
                                std::wstring_view parameter);

  const std::wstring& Text() const { return m_text; }
  std::uint32_t Code() const { return m_code; }

  std::wstring m_text;
  std::uint32_t m_code = 0;
};

// The string-table text with this number (at most 1023 characters), or "S<number>" when missing.
std::wstring StrFromRes(std::uint32_t id);
// The same, cut to maxChars characters.
std::wstring StrFromRes(std::uint32_t id, std::size_t maxChars);

// The text followed by ": %d (0x%x) - %s" with the code and the system's text for it; unchanged
// for code 0; 0xFFFFFFFF stands for the calling thread's last error.
std::wstring FormatWinError(std::wstring_view text, std::uint32_t code);
