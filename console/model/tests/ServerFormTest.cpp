/*
 * Checks the XML that the server form of the tree produces for a maintenance request and for the
 * full structure. A loaded park is the source; BuildFromStruct fills a separate CRootS from it,
 * and the saved text is compared whole with a string assembled from shared pieces, so attribute
 * order matters as much as the values. Other tests cover lifts without a complete chain of parents
 * and content kinds that build nothing.
 */
#include <gtest/gtest.h>

#include "common/link/errors/ErrorXML.h"
#include "console/model/Home.h"
#include "console/model/Lift.h"
#include "console/model/Punct.h"
#include "console/model/RootS.h"
#include "console/model/Street.h"
#include "console/model/tests/ParkFixture.h"

namespace {

using vexo::testing::LoadPark;
using vexo::testing::WorkRoot;

// A loaded tree with shortcuts to two lifts in its first house. The pointers are borrowed from
// root's tree and are valid only while that tree stands.
struct Park {
  WorkRoot root;
  CLift* unit = nullptr;        // Ident 7, address 1:2:3:4
  CLift* controller = nullptr;  // address 100:0:1:32

  Park() {
    LoadPark(root);
    // Follows the first child three levels down: point "Центр", street "Ленина", house "5". The
    // casts are unchecked and rely on the layout LoadPark gives; at() throws if a level is empty.
    auto* home = static_cast<CNodeTreeB*>(
        static_cast<CNodeTreeB*>(static_cast<CNodeTreeB*>(root.m_children.at(0))->m_children.at(0))
            ->m_children.at(0));
    unit = static_cast<CLift*>(home->m_children.at(0));
    controller = static_cast<CLift*>(home->m_children.at(1));
  }
};

// The server tree built and saved the way a maintenance request posts it.
std::wstring Posted(Park& park, std::int32_t kind, const CLiftB* lift, std::wstring_view reason,
                    const std::vector<std::wstring>& faults) {
  CRootS server(&park.root);
  // Must be set before the build, which picks what to copy by this kind.
  server.m_contentKind = kind;
  EXPECT_TRUE(BuildFromStruct(park.root, server, lift, reason, faults, L"Иванов"));
  server.XMLCreateDoc();
  server.XMLCreate();
  // Raw layout adds no indentation, so the expected strings can be written as one run after the
  // declaration.
  return server.m_document.Text(vexo::XmlLayout::Raw);
}

}  // namespace

constexpr wchar_t kDecl[] = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\n";
// Starts after ContentType, which differs between the two forms, and closes the opening tag.
constexpr wchar_t kPult[] = L"Name=\"Парк\" GUID=\"0123456789ABCDEF0123456789ABCDEF\" IdDB=\"1\">";
// Leaves three elements open; whoever appends to it must close HOME, STREET and DISP in that
// order.
constexpr wchar_t kChain[] =
    L"<DISP Name=\"Центр\" IdDB=\"10\"><STREET Name=\"Ленина\" IdDB=\"20\"><HOME Name=\"5\" IdDB=\"30\">";
// Split from the remaining attributes because the address or IDPro is written between GUID and
// InsContr. This piece ends with a space and kUnitTexts does not, so what follows kUnitTexts
// begins with one.
constexpr wchar_t kUnit[] = L"<LIFT Name=\"п1\" ID=\"Л-1\" GUID=\"000000010000400080000000000000A1\" ";
constexpr wchar_t kUnitTexts[] = L"InsContr=\"1\" Owner=\"ЖЭК\" IdDB=\"40\"";

std::wstring Request(const std::wstring& lift) {
  return std::wstring(kDecl) + L"<PULT ContentType=\"request\" " + kPult + kChain + lift +
         L"</HOME></STREET></DISP></PULT>";
}

// Cloud or domain mode names the lift by Ident, even when IDPro is 5. With neither, a nonzero
// IDPro replaces the four address parts, and zero brings back 1:2:3:4.
TEST(ServerForm, RequestNamesTheLiftAsTheServiceKnowsIt) {
  struct Case {
    const char* name;
    bool cloud, domain;
    std::int32_t idPro;
    std::wstring want;
  };
  const std::wstring unit = kUnit;
  const Case cases[] = {
      {"cloud: by identifier", true, false, 0,
       unit + kUnitTexts + L" Ident=\"7\" Note=\"Застревание\" User=\"Иванов\"/>"},
      {"domain: by identifier", false, true, 5,
       unit + kUnitTexts + L" Ident=\"7\" Note=\"Застревание\" User=\"Иванов\"/>"},
      {"neither: by address", false, false, 0,
       unit + L"SubNet=\"1\" UM=\"2\" Slot=\"3\" Addr=\"4\" " + kUnitTexts +
           L" Note=\"Застревание\" User=\"Иванов\"/>"},
      {"neither: by index", false, false, 5,
       unit + L"IDPro=\"5\" " + kUnitTexts + L" Note=\"Застревание\" User=\"Иванов\"/>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh park for each case, since the flags and IDPro are changed in place.
    Park park;
    park.root.UseCloud = c.cloud;
    park.root.UseDomain = c.domain;
    park.unit->IDPro = c.idPro;
    EXPECT_EQ(Posted(park, CRootS::kRequest, park.unit, L"Застревание", {}), Request(c.want));
  }
}

// An empty reason leaves out Note altogether, and an empty fault list gives a self-closed LIFT
// with no ListStatus. Faults appear in the order given.
TEST(ServerForm, RequestCarriesTheReasonAndFaultTextsOnlyWhenGiven) {
  Park park;
  const std::wstring controller =
      L"<LIFT Name=\"п2\" ID=\"Л-2\" GUID=\"000000020000400080000000000000A2\" SubNet=\"100\" UM=\"0\" "
      L"Slot=\"1\" Addr=\"32\" InsContr=\"1\" IdDB=\"41\" User=\"Иванов\"";
  EXPECT_EQ(Posted(park, CRootS::kRequest, park.controller, L"", {}), Request(controller + L"/>"));
  EXPECT_EQ(
      Posted(park, CRootS::kRequest, park.controller, L"", {L"Нет связи", L"Пожар"}),
      Request(controller +
              L"><ListStatus><Status Name=\"Нет связи\"/><Status Name=\"Пожар\"/></ListStatus></LIFT>"));
}

TEST(ServerForm, RequestForALiftOutsideTheTreeIsRefused) {
  Park park;
  // A copy of a good lift, so the missing parent is the only thing that can cause the refusal.
  CLift detached(*park.unit);
  detached.m_parent = nullptr;
  // Each chain below breaks one level higher than the last, which lets the error text tell which
  // parent was missing.
  CHome lonelyHome(nullptr);
  CLift inLonelyHome(&lonelyHome);
  CStreet lonelyStreet(nullptr);
  CHome homeOfLonelyStreet(&lonelyStreet);
  CLift inLonelyStreet(&homeOfLonelyStreet);
  struct Case {
    const char* name;
    const CLiftB* lift;
    const wchar_t* text;
  };
  const Case cases[] = {
      {"detached", &detached, L"Bad struct pHome == 0"},
      {"none", nullptr, L"Bad struct pHome == 0"},
      {"house without street", &inLonelyHome, L"Bad strucy pStreet == 0"},
      {"street without point", &inLonelyStreet, L"Bad struct pPunct == 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CRootS server;
    // A valid build first, so the size check after the refusal has a tree to find. The park has
    // two points at the top, so one child means a request's single chain and not the whole
    // structure.
    ASSERT_TRUE(BuildFromStruct(park.root, server, park.unit, L"", {}, L"Иванов"));
    try {
      BuildFromStruct(park.root, server, c.lift, L"", {}, L"Иванов");
      ADD_FAILURE() << "no error";
    } catch (const ErrorXML& e) {
      // Compared letter for letter, so the messages can't be reworded without changing the table.
      EXPECT_EQ(e.Text(), c.text);
      EXPECT_EQ(e.Code(), 0u);
    }
    EXPECT_EQ(server.m_children.size(), 1u);  // the earlier request's tree stays
  }
}

// The whole park is written, including the empty house "7" and the empty point "Север". Every lift
// gets the User attribute, while the reason and faults passed in leave no trace.
TEST(ServerForm, StructureKeepsWhatTheServiceNeeds) {
  Park park;
  // The stored save writes every console setting of "PULT", "DISP" and "STREET"; none is left.
  const std::wstring want =
      std::wstring(kDecl) + L"<PULT ContentType=\"structure\" " +
      L"Name=\"Парк\" GUID=\"0123456789ABCDEF0123456789ABCDEF\" IdDB=\"1\">" + kChain + kUnit +
      L"SubNet=\"1\" UM=\"2\" Slot=\"3\" Addr=\"4\" " + kUnitTexts + L" User=\"Иванов\"/>" +
      L"<LIFT Name=\"п2\" ID=\"Л-2\" GUID=\"000000020000400080000000000000A2\" SubNet=\"100\" UM=\"0\" "
      L"Slot=\"1\" Addr=\"32\" InsContr=\"1\" IdDB=\"41\" User=\"Иванов\"/></HOME><HOME Name=\"7\" "
      L"IdDB=\"31\"/>"
      L"</STREET></DISP><DISP Name=\"Север\" IdDB=\"11\"/></PULT>";
  EXPECT_EQ(Posted(park, CRootS::kStructure, nullptr, L"ignored", {L"ignored"}), want);
}

// True here means only that nothing failed: the tree and the name stay empty.
TEST(ServerForm, OtherContentKindsBuildNothing) {
  Park park;
  CRootS server;
  server.m_contentKind = 3;
  EXPECT_TRUE(BuildFromStruct(park.root, server, nullptr, L"", {}, L""));
  EXPECT_TRUE(server.m_children.empty());
  EXPECT_TRUE(server.Name.empty());
}
