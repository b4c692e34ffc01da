#pragma once
// One table of an element's attributes drives both its load and its save, so that the two lists
// cannot drift apart. A row names the attribute and the member; rows are in the order the save
// writes them (the order of the attributes in a new element). Where the load reads in another
// order (the first bad attribute read names the error), a row gives its place among the reads.
// A member keeps its value when its attribute is absent; texts are read trimmed.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "console/model/XmlAttr.h"

namespace vexo {

template <class T>
struct XmlField {
  const wchar_t* name;
  std::variant<std::int32_t T::*, std::wstring T::*> member;
  int readAt = -1;  // place among the reads; -1: where it stands
};

template <class T, std::size_t N>
void XmlReadFields(const XmlReadSource& element, std::wstring_view tag, T& object,
                   const std::array<XmlField<T>, N>& fields) {
  for (std::size_t k = 0; k < N; ++k) {
    for (std::size_t i = 0; i < N; ++i) {
      const XmlField<T>& f = fields[i];
      if ((f.readAt < 0 ? static_cast<int>(i) : f.readAt) != static_cast<int>(k)) continue;
      if (auto* number = std::get_if<std::int32_t T::*>(&f.member))
        XmlReadKeep(element, tag, f.name, object.**number);
      else
        XmlReadKeep(element, tag, f.name, object.*std::get<std::wstring T::*>(f.member), true);
    }
  }
}

template <class T, std::size_t N>
void XmlWriteFields(const XmlNode& element, std::wstring_view tag, const T& object,
                    const std::array<XmlField<T>, N>& fields) {
  for (const XmlField<T>& f : fields) {
    if (auto* number = std::get_if<std::int32_t T::*>(&f.member))
      XmlSetAlways(element, tag, f.name, object.**number);
    else
      XmlSetAlways(element, tag, f.name, std::wstring_view(object.*std::get<std::wstring T::*>(f.member)));
  }
}

}  // namespace vexo
