#pragma once
// A users document over a small park, shared by the membership, rights-table and chooser tests.
// Users: an administrator, a chain of three (disp1 <- disp2 <- disp3) whose alerts are all the
// top's (events 8 without lifts, 44, the server's errors, 12 on a lift, a lift not in the park and
// group 2), a blocked user and one without a database key. Groups 1, 2 and 5, and two that no mask can hold
// (0 and 33). Park: point "Центр" with street "Ленина" (house "дом 1": lifts in group 1, one of "Typ" 5;
// house "дом 2": a lift in group 2) and street "Мира" (house "дом 3": a lift in groups 1 and 2,
// one in no group); point "Окраина" with one lift in group 5 only.
#include <string>

#include "console/model/LiftB.h"
#include "console/model/RootB.h"
#include "console/users/TabUserDisp.h"

namespace vexo::test {

class SmallPark : public CRootB {
 public:
  SmallPark() {
    XMLCreateDoc();
    XMLLoadText(
        L"<PULT Name=\"p\" IdDB=\"1\">"
        L"<DISP Name=\"Центр\" IdDB=\"10\">"
        L"<STREET Name=\"Мира\" IdDB=\"21\"><HOME Name=\"дом 3\" IdDB=\"33\">"
        L"<LIFT Name=\"п3\" ID=\"c\" GUID=\"00000003000000000000000000000000\" Typ=\"3\" Access=\"3\"/>"
        L"<LIFT Name=\"п0\" ID=\"z\" GUID=\"00000004000000000000000000000000\" Typ=\"1\" Access=\"0\"/>"
        L"</HOME></STREET>"
        L"<STREET Name=\"Ленина\" IdDB=\"20\">"
        L"<HOME Name=\"дом 2\" IdDB=\"32\">"
        L"<LIFT Name=\"п2\" ID=\"b\" IdDB=\"102\" GUID=\"00000002000000000000000000000000\" Typ=\"2\" "
        L"Access=\"2\"/>"
        L"</HOME><HOME Name=\"дом 1\" IdDB=\"31\">"
        L"<LIFT Name=\"пб\" ID=\"e\" GUID=\"00000005000000000000000000000000\" Typ=\"5\" Access=\"1\"/>"
        L"<LIFT Name=\"па\" ID=\"a\" IdDB=\"101\" GUID=\"00000001000000000000000000000000\" Typ=\"1\" "
        L"Access=\"1\"/>"
        L"</HOME></STREET></DISP>"
        L"<DISP Name=\"Окраина\" IdDB=\"11\"><STREET Name=\"Садовая\" IdDB=\"22\"><HOME Name=\"дом 9\" "
        L"IdDB=\"39\">"
        L"<LIFT Name=\"п9\" ID=\"g\" GUID=\"00000009000000000000000000000000\" Typ=\"1\" Access=\"16\"/>"
        L"</HOME></STREET></DISP></PULT>");
    LiftIndex.Sort();  // as the root's rebuild leaves it, for the lookups by IdDB
  }
  void Message(const std::wstring&, bool) override {}
  void MessageF(const std::wstring&, std::uint32_t, bool) override {}
  CLiftB& Lift(int n) {
    return *FindLiftByGuid(TextToGuid(L"0000000" + std::to_wstring(n) + L"000000000000000000000000"));
  }
};

inline std::wstring UsersText() {
  return L"<Protect><TabUserDisp>"
         L"<User IdDB=\"1\" Name=\"ADMIN\" Flags=\"2\" Access=\"-1,-1\"/>"
         L"<User IdDB=\"2\" Name=\"disp1\" Access=\"3,1\"><PROFILES>"
         L"<PULT Name=\"Свой\"/><PULT Name=\"второй\"/></PROFILES>"
         L"<TabAlertMsg>"
         L"<AlertMsg CodAlertMsg=\"1\" NumMsg=\"8\" Comment=\"Авария\" Filter=\"ф\" Annot=\"а\"/>"
         L"<AlertMsg CodAlertMsg=\"2\" NumMsg=\"44\" Comment=\"Сообщение\"/>"
         L"<AlertMsg CodAlertMsg=\"3\" Flags=\"16\" Filter=\"ошибка\" Annot=\"сервер\"/>"
         L"<AlertMsg CodAlertMsg=\"4\" NumMsg=\"12\" Comment=\"Стоп\" GroupMask=\"2\">"
         L"<AlertLift CodAlertLift=\"1\" CodLift=\"101\"/><AlertLift CodAlertLift=\"2\" CodLift=\"999\"/>"
         L"</AlertMsg></TabAlertMsg></User>"
         L"<User IdDB=\"3\" IdDBSrc=\"2\" Name=\"disp2\" Access=\"16,0,0,0,0,0,16\"><PROFILES>"
         L"<PULT Name=\"Второй\"/></PROFILES></User>"
         L"<User IdDB=\"4\" IdDBSrc=\"3\" Name=\"disp3\" Comment=\"ночь\"/>"
         L"<User IdDB=\"5\" Name=\"blocked\" Flags=\"1\"><PROFILES>"
         L"<PULT Name=\"ОБЩИЙ\"/><PULT Name=\"Свой\"/></PROFILES></User>"
         L"<User IdDB=\"0\" Name=\"new\"/>"
         L"</TabUserDisp><TabGroupDisp>"
         L"<Group IdDB=\"91\" Number=\"1\" Name=\"Ленина\" Comm=\"центр\"/>"
         L"<Group IdDB=\"92\" Number=\"2\" Name=\"Мира\" Comm=\"м\"/>"
         L"<Group IdDB=\"95\" Number=\"5\" Name=\"Садовая\" Comm=\"с\"/>"
         L"<Group IdDB=\"90\" Number=\"0\" Name=\"Ноль\"/>"
         L"<Group IdDB=\"93\" Number=\"33\" Name=\"Лишняя\"/>"
         L"</TabGroupDisp><PROFILES><PULT Name=\"Общий\"/><PULT Name=\"Общий\"/></PROFILES></Protect>";
}

struct UsersFixture {
  UsersFixture() { table.LoadXMLText(UsersText()); }
  CUserDisp& User(const wchar_t* name) { return *table.Users.FindByName(name); }
  CTabUserDispCfg table;
  SmallPark park;
};

}  // namespace vexo::test
