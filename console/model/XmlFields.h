#pragma once
// One table of an element's attributes drives both its load and its save, so that the two lists
// cannot drift apart. A row names the attribute, the member, how absence and zero are treated
// (the kind), the value an absent attribute gives and, where the load reads in another order than
// the save writes (the first bad attribute read names the error), its place among the reads.
// Rows stand in the order the save writes them (the order of the attributes in a new element).
// Texts are read trimmed unless the kind says otherwise. A field whose text is no plain number or
// text has its own pair of functions in the row. A row may belong to sets of the caller's (a bit
// each), so that work over some of the fields (taking them off an element, copying them from
// another object) names the set instead of listing the fields again.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "console/model/XmlAttr.h"

namespace vexo {

enum class XmlKind : std::uint8_t {
  Keep,         // absent keeps the member; always written
  KeepRaw,      // a text read as it stands, untrimmed; otherwise Keep
  Optional,     // absent gives the default; zero or an empty text is written as no attribute
  Fixed,        // read and checked, then the default stands; always written
  ReadOnly,     // read as Keep, never written (hand-edited settings)
  WriteAbsent,  // read as Keep; written only when not zero, else removed
};

// A field with its own text: read sees the attribute (absent included), write sets or removes it,
// copy carries what the row stands for from one object to another (a row without one is not
// copied).
template <class T>
struct XmlCustom {
  void (*read)(const XmlReadSource& element, std::wstring_view tag, const wchar_t* name, T& object);
  void (*write)(const XmlWriteTarget& element, std::wstring_view tag, const wchar_t* name, const T& object);
  void (*copy)(T& to, const T& from) = nullptr;
};

template <class T>
struct XmlField {
  const wchar_t* name;
  std::variant<std::int32_t T::*, std::uint32_t T::*, bool T::*, std::wstring T::*, Utf8Text T::*, XmlCustom<T>>
      member;
  XmlKind kind = XmlKind::Keep;
  std::int32_t def = 0;   // what an absent attribute gives, for Optional and Fixed
  int readAt = -1;        // place among the reads; -1: where it stands
  std::uint8_t sets = 0;  // the caller's sets the row belongs to, a bit each
};

namespace detail {

template <class T>
void ReadField(const XmlReadSource& e, std::wstring_view tag, const XmlField<T>& f, T& object) {
  const bool keep = f.kind != XmlKind::Optional;
  if (auto* number = std::get_if<std::int32_t T::*>(&f.member)) {
    std::int32_t& field = object.**number;
    field = XmlGetInt(e, tag, f.name, keep ? field : f.def);
    if (f.kind == XmlKind::Fixed) field = f.def;
  } else if (auto* flag = std::get_if<bool T::*>(&f.member)) {
    bool& field = object.**flag;
    if (!keep) field = f.def != 0;
    XmlReadFlag(e, tag, f.name, field);
    if (f.kind == XmlKind::Fixed) field = f.def != 0;
  } else if (auto* unsignedNumber = std::get_if<std::uint32_t T::*>(&f.member)) {
    std::uint32_t& field = object.**unsignedNumber;
    if (!keep) field = static_cast<std::uint32_t>(f.def);
    XmlReadKeep(e, tag, f.name, field);
    if (f.kind == XmlKind::Fixed) field = static_cast<std::uint32_t>(f.def);
  } else if (auto* text = std::get_if<std::wstring T::*>(&f.member)) {
    std::wstring& field = object.**text;
    if (!keep) field.clear();
    XmlReadKeep(e, tag, f.name, field, f.kind != XmlKind::KeepRaw);
  } else if (auto* utf8 = std::get_if<Utf8Text T::*>(&f.member)) {
    Utf8Text& field = object.**utf8;
    if (!keep) field.clear();
    XmlReadKeep(e, tag, f.name, field, f.kind != XmlKind::KeepRaw);
  } else if (const auto& custom = std::get<XmlCustom<T>>(f.member); custom.read) {
    custom.read(e, tag, f.name, object);
  }
}

template <class T>
void WriteField(const XmlWriteTarget& e, std::wstring_view tag, const XmlField<T>& f, const T& object) {
  if (f.kind == XmlKind::ReadOnly) return;
  const bool dropZero = f.kind == XmlKind::Optional || f.kind == XmlKind::WriteAbsent;
  if (auto* number = std::get_if<std::int32_t T::*>(&f.member)) {
    if (dropZero)
      XmlSetInt(e, object.**number, tag, f.name);
    else
      XmlSetAlways(e, tag, f.name, object.**number);
  } else if (auto* flag = std::get_if<bool T::*>(&f.member)) {
    if (dropZero)
      XmlSetInt(e, object.**flag ? 1 : 0, tag, f.name);
    else
      XmlSetFlag(e, tag, f.name, object.**flag);
  } else if (auto* unsignedNumber = std::get_if<std::uint32_t T::*>(&f.member)) {
    if (dropZero && object.**unsignedNumber == 0)
      e.Remove(f.name);
    else
      XmlSetAlwaysUnsigned(e, tag, f.name, object.**unsignedNumber);
  } else if (auto* text = std::get_if<std::wstring T::*>(&f.member)) {
    if (dropZero)
      XmlSetText(e, object.**text, tag, f.name);
    else
      XmlSetAlways(e, tag, f.name, std::wstring_view(object.**text));
  } else if (auto* utf8 = std::get_if<Utf8Text T::*>(&f.member)) {
    if (dropZero)
      XmlSetText(e, object.**utf8, tag, f.name);
    else
      XmlSetAlways(e, tag, f.name, object.**utf8);
  } else if (const auto& custom = std::get<XmlCustom<T>>(f.member); custom.write) {
    custom.write(e, tag, f.name, object);
  }
}

template <class T>
void CopyField(const XmlField<T>& f, T& to, const T& from) {
  std::visit(
      [&](const auto& member) {
        if constexpr (std::is_same_v<std::decay_t<decltype(member)>, XmlCustom<T>>) {
          if (member.copy) member.copy(to, from);
        } else {
          to.*member = from.*member;
        }
      },
      f.member);
}

}  // namespace detail

// The rows with the order of their reads worked out once.
template <class T, std::size_t N>
class XmlFieldTable {
 public:
  explicit XmlFieldTable(const std::array<XmlField<T>, N>& rows) : m_rows(rows) {
    for (std::size_t i = 0; i < N; ++i) m_readOrder[i] = i;
    const auto place = [this](std::size_t i) {
      return m_rows[i].readAt < 0 ? static_cast<int>(i) : m_rows[i].readAt;
    };
    // A stable insertion sort: a row without a place of its own keeps its standing among equals.
    for (std::size_t i = 1; i < N; ++i)
      for (std::size_t j = i; j > 0 && place(m_readOrder[j - 1]) > place(m_readOrder[j]); --j)
        std::swap(m_readOrder[j - 1], m_readOrder[j]);
  }

  void Read(const XmlReadSource& element, std::wstring_view tag, T& object) const {
    for (const std::size_t i : m_readOrder) detail::ReadField(element, tag, m_rows[i], object);
  }
  // Through a writer of the element's attributes: the rows go in document order.
  void Write(const XmlNode& element, std::wstring_view tag, const T& object) const {
    XmlAttrWriter writer(element);
    for (const XmlField<T>& f : m_rows) detail::WriteField(writer, tag, f, object);
  }
  // The attributes of the rows in any of the sets taken off the element.
  void Remove(const XmlNode& element, std::uint8_t sets) const {
    for (const XmlField<T>& f : m_rows)
      if (f.sets & sets) element.RemoveAttribute(f.name);
  }
  // The members of the rows in any of the sets copied from one object into another.
  void Copy(T& to, const T& from, std::uint8_t sets) const {
    for (const XmlField<T>& f : m_rows)
      if (f.sets & sets) detail::CopyField(f, to, from);
  }

 private:
  std::array<XmlField<T>, N> m_rows;
  std::array<std::size_t, N> m_readOrder{};
};

template <class T, std::size_t N>
void XmlReadFields(const XmlReadSource& element, std::wstring_view tag, T& object,
                   const XmlFieldTable<T, N>& fields) {
  fields.Read(element, tag, object);
}

template <class T, std::size_t N>
void XmlWriteFields(const XmlNode& element, std::wstring_view tag, const T& object,
                    const XmlFieldTable<T, N>& fields) {
  fields.Write(element, tag, object);
}

}  // namespace vexo
