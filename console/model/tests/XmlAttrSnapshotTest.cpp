// A snapshot taken with a loader's names must answer every read as the plain snapshot does,
// whatever the element holds and in whatever order the loader reads.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "console/model/XmlAttr.h"

namespace {

using namespace std::string_view_literals;

// Built once and shared by both tests. GUID stands twice in a row, so a snapshot given these names
// must cope with a repeated name as well as with one that an element lacks.
const vexo::XmlAttrNames& Names() {
  static const vexo::XmlAttrNames names{L"Name", L"GUID", L"GUID", L"Addr", L"Имя", L"Lat", L"IdDB"};
  return names;
}

std::vector<std::optional<std::string>> ReadAll(const vexo::XmlAttrSnapshot& a,
                                                const std::vector<std::wstring_view>& reads) {
  // Each value is copied into its own string, so two snapshots compare by content. An absent
  // attribute stays nullopt and an empty one becomes "", which keeps the two apart in the
  // comparison.
  std::vector<std::optional<std::string>> out;
  for (const std::wstring_view name : reads) {
    const auto v = a.GetUtf8(name);
    out.push_back(v ? std::optional<std::string>(std::string(*v)) : std::nullopt);
  }
  return out;
}

}  // namespace

TEST(XmlAttrSnapshot, WithTheLoadersNamesEveryReadGivesWhatThePlainLookupGives) {
  const std::vector<std::wstring_view> inOrder{L"Name"sv, L"GUID"sv, L"GUID"sv, L"Addr"sv,
                                               L"Имя"sv,  L"Lat"sv,  L"IdDB"sv};
  // Leaves out the second GUID of Names(), so from the third read on the reads no longer line up
  // with the names given.
  const std::vector<std::wstring_view> skipsOne{L"Name"sv, L"GUID"sv, L"Addr"sv, L"Имя"sv, L"Lat"sv, L"IdDB"sv};
  // Starts at the fourth name, then goes back to the first. Other is not in Names() at all, yet
  // must still be found in the element that holds it.
  const std::vector<std::wstring_view> swapped{L"Addr"sv, L"Name"sv, L"GUID"sv, L"IdDB"sv, L"Lat"sv, L"Other"sv};
  struct Case {
    const char* name;
    const wchar_t* attributes;
  };
  const Case elements[] = {
      {"all, in order", L"Name='n' GUID='g' Addr='3' Имя='и' Lat='1.5' IdDB='7'"},
      {"some absent", L"Name='n' Lat='1.5'"},
      {"none", L""},
      {"in another order, with unknown ones", L"X='x' IdDB='7' Lat='1' Other='o' Name='n' Имена='no' Addr='4'"},
      {"a prefix and a longer name", L"Nam='a' Names='b' Name='c' IdDBx='d'"},
      {"empty values", L"Name='' GUID='' IdDB=''"},
  };
  for (const Case& e : elements) {
    auto doc = vexo::XmlDocument::Create();
    ASSERT_TRUE(doc.LoadText(std::wstring(L"<LIFT ") + e.attributes + L"/>")) << e.name;
    const vexo::XmlNode element = doc.DocumentElement();
    for (const auto* reads : {&inOrder, &skipsOne, &swapped}) {
      SCOPED_TRACE(std::string(e.name) + ", reads " + std::to_string(reads->size()));
      // Both snapshots are made anew for each list of reads, so reading one list cannot influence
      // the next.
      const vexo::XmlAttrSnapshot plain(element);
      const vexo::XmlAttrSnapshot named(element, Names());
      EXPECT_EQ(ReadAll(named, *reads), ReadAll(plain, *reads));
    }
  }
}

TEST(XmlAttrSnapshot, NestedSnapshotsKeepTheirOwnValues) {
  auto doc = vexo::XmlDocument::Create();
  ASSERT_TRUE(doc.LoadText(L"<A Name='outer' Addr='1'><B Name='inner' Lat='2'/></A>"));
  const vexo::XmlNode outer = doc.DocumentElement();
  const vexo::XmlAttrSnapshot a(outer, Names());
  EXPECT_EQ(a.GetUtf8(L"Name"), "outer");
  {
    const vexo::XmlAttrSnapshot b(outer.FirstChild(), Names());
    EXPECT_EQ(b.GetUtf8(L"Name"), "inner");
    // Addr exists on the outer element alone; a "1" here would mean that the inner snapshot had
    // picked up the outer one's values.
    EXPECT_EQ(b.GetUtf8(L"Addr"), std::nullopt);
    EXPECT_EQ(b.GetUtf8(L"Lat"), "2");
  }
  // The outer snapshot is read again after the inner one is gone. Lat must still be absent, though
  // the inner element had it as 2.
  EXPECT_EQ(a.GetUtf8(L"GUID"), std::nullopt);
  EXPECT_EQ(a.GetUtf8(L"Addr"), "1");
  EXPECT_EQ(a.GetUtf8(L"Lat"), std::nullopt);
}
