#pragma once
// A generated lift park in the form the earlier console writes its structure file: Windows-1251
// bytes under an encoding="windows-1251" declaration, Cyrillic names, every kind of element.
// Shared by the tests and the structure benchmark.
#include <memory>
#include <string>
#include <vector>

#include "console/model/GroupB.h"
#include "console/model/HomeB.h"
#include "console/model/LiftB.h"
#include "console/model/Punct.h"
#include "console/model/PunctB.h"
#include "console/model/RootB.h"
#include "console/model/StreetB.h"
#include "platform/text/Format.h"
#include "platform/text/Text.h"

namespace vexo::testing {

// The GUID text of the park's lift with that identifier.
inline std::wstring ParkLiftGuid(int id) { return Format(L"%08X00004000800000000000%04X", id, id & 0xFFFF); }

// points x streets x homes x lifts per home lifts; names repeat nowhere. Each point has a group
// holding its first lift and, when it has a second, a nested group holding that one.
inline std::string ParkFileBytes(int points, int streets, int homes, int lifts) {
  std::wstring x = L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n";
  x += L"<PULT Name=\"Диспетчерский парк\" TimeAsk=\"1\" TimeDriv=\"180\" TimeGGS=\"180\" OnLift=\"0\" "
       L"LockOut=\"0\" "
       L"OnTimer=\"1\" Timer=\"07:30:00\" MaxVisibleRec=\"5000\" GUID=\"0123456789ABCDEF0123456789ABCDEF\" "
       L"IntervSTAT=\"1\" DivIntSTAT=\"0\" NameLock=\"\" AvtoOpenNewErr=\"0\" AvtoCloseNewErr=\"1\" "
       L"AdrLift=\"1\" "
       L"DisGrad=\"0\" DisServKey=\"0\" EnableGCM=\"0\" TreePos=\"0,1,-1,-1,-1,-1,0,0,300,600\" TabPos=\"\" "
       L"LogPos=\"\" ColLog=\"60,120,80\" WindowPos=\"\" AlarmAdmin=\"0\" CRC=\"3735928559\" TypProfil=\"0\" "
       L"DaySavCheck=\"366\" DaySavEvents=\"366\" DaySavVoice=\"30\" DaySavStat=\"366\" FirstTestMove=\"8\" "
       L"SecondTestMove=\"18\">\r\n";
  x += L"<TabState><State Number=\"10\" ShortName=\"Вызов\" MesForLog=\"Вызов диспетчера\" InsLog=\"1\" "
       L"Pulsar=\"1\" GroupSost=\"11\" Disabl=\"0\"/></TabState>\r\n";
  int id = 1;
  for (int p = 0; p < points; ++p) {
    const int firstId = id;
    x += Format(
        L"<DISP Name=\"Диспетчерская №%d\" TestMoveLift=\"0\" AskLift=\"1\" TypViewLift=\"%d\" "
        L"SizeLiftGrp=\"32,32\" SpeakGDP=\"1\" FonGrp=\"255,255,255\" AvtoGGS=\"1\" IdDB=\"%d\">\r\n",
        p + 1, p % 2 ? 6 : 2, 100000 + p);
    for (int s = 0; s < streets; ++s) {
      x += Format(L"<STREET Name=\"улица Строителей %d-%d\" Fon=\"%d,200,180\" IdDB=\"%d\">\r\n", p, s,
                  s % 256, 200000 + p * streets + s);
      for (int h = 0; h < homes; ++h) {
        x += Format(L"<HOME Name=\"дом %d\" Lat=\"55.%06d\" Long=\"37.%06d\">\r\n", h + 1, h * 7 + s,
                    h * 3 + p);
        for (int l = 0; l < lifts; ++l, ++id) {
          x += Format(
              L"<LIFT Name=\"подъезд %d\" ID=\"Л-%05d\" GUID=\"%s\" SubNet=\"%d\" "
              L"UM=\"%d\" Slot=\"%d\" Addr=\"%d\" IDPro=\"0\" InsContr=\"1\" Owner=\"ЖЭК №%d\" "
              L"Model=\"ПП-0411\" Wight=\"400\" Typ=\"0\" NameFloor=\"П;1;2;3\" Access=\"0\" "
              L"Comment=\"первая строка\\r\\nвторая\" Lat=\"55.75\" IdDB=\"%d\"",
              l + 1, id, ParkLiftGuid(id), p, p % 4, s % 16, h % 30 + 1, l + 1, id);
          if (id % 50 == 0)
            x += L"><TabState><State Number=\"3\" ShortName=\"Авария\" MesForLog=\"Авария лифта\" "
                 L"InsLog=\"1\" "
                 L"Pulsar=\"0\" GroupSost=\"2\" Disabl=\"0\"/></TabState></LIFT>\r\n";
          else
            x += L"/>\r\n";
        }
        x += L"</HOME>\r\n";
      }
      x += L"</STREET>\r\n";
    }
    x += Format(L"<GROUP Number=\"1\" Name=\"Все\" Rect=\"0,0,600,400\"><LIFT GUID=\"%s\" Point=\"10,10\"/>",
                ParkLiftGuid(firstId));
    if (id - firstId > 1)
      x += Format(
          L"<GROUP Number=\"2\" Name=\"Двор\" Rect=\"50,60,300,200\"><lift GUID=\"%s\" Point=\"4,5\"/>"
          L"</GROUP>",
          ParkLiftGuid(firstId + 1));
    x += L"</GROUP>\r\n</DISP>\r\n";
  }
  x += L"</PULT>\r\n";
  return ToAnsi(x);
}

// A group, its members and its subgroups write their elements again.
inline void SaveGroups(const CGroupVector& groups) {
  for (const auto& g : groups) {
    g->XMLSave();
    for (const auto& m : g->Members) m->XMLSave();
    SaveGroups(g->SubGroups);
  }
}

// Every node of the tree writes its element again, as the editors do after a change.
inline void SaveAllNodes(CRootB& root) {
  root.XMLSave();
  for (CNodeB* p : root.m_children) {
    p->XMLSave();
    SaveGroups(static_cast<CPunctB*>(p)->RootGroup.SubGroups);
    for (CNodeB* s : static_cast<CNodeTreeB*>(p)->m_children) {
      s->XMLSave();
      for (CNodeB* h : static_cast<CNodeTreeB*>(s)->m_children) {
        h->XMLSave();
        for (CNodeB* l : static_cast<CNodeTreeB*>(h)->m_children) l->XMLSave();
      }
    }
  }
}

// Groups at any depth with their members, each member with the address of the lift it resolved to.
inline std::wstring DumpGroups(const CGroupVector& groups, int depth) {
  std::wstring out;
  for (const auto& g : groups) {
    out +=
        std::wstring(depth, L' ') + Format(L"GROUP %s %d %d,%d,%d,%d %x\n", g->Name, g->Number, g->Rect.left,
                                           g->Rect.top, g->Rect.right, g->Rect.bottom, g->Color);
    for (const auto& m : g->Members)
      out += std::wstring(depth + 1, L' ') + Format(L"MEMBER %s %d,%d -> %s\n", GuidToText(m->GUID),
                                                    m->Point.x, m->Point.y,
                                                    m->Lift ? m->Lift->GetAddress2() : std::wstring(L"none"));
    out += DumpGroups(g->SubGroups, depth + 1);
  }
  return out;
}

// The fields of the tree that the document carries, one line per node.
inline std::wstring DumpTree(const CRootB& root) {
  const auto timer = root.Timer.ToParts().value_or(DateTimeParts{0, 0, 0, -1, -1, -1});
  std::wstring out = Format(L"PULT %s %u %s %d %02d:%02d:%02d\n", root.Name, root.CRC, GuidToText(root.GUID),
                            root.DaySavVoice, timer.hour, timer.minute, timer.second);
  for (const CNodeB* pn : root.m_children) {
    const auto* p = static_cast<const CPunctB*>(pn);
    out += Format(L" DISP %s %d %d %d,%d %x %d %d\n", p->Name, p->IdDB, p->TypViewLift, p->SizeLiftGrp.cx,
                  p->SizeLiftGrp.cy, p->FonGrp, p->AskLift, static_cast<int>(p->Lifts.size()));
    out += DumpGroups(p->RootGroup.SubGroups, 2);
    for (const CNodeB* sn : p->m_children) {
      const auto* s = static_cast<const CStreetB*>(sn);
      out += Format(L"  STREET %s %d %x\n", s->Name, s->IdDB, s->Fon);
      for (const CNodeB* hn : s->m_children) {
        const auto* h = static_cast<const CHomeB*>(hn);
        out += Format(L"   HOME %s %.9g %.9g\n", h->Name, h->Lat, h->Long);
        for (const CNodeB* ln : h->m_children) {
          const auto* l = static_cast<const CLiftB*>(ln);
          out += Format(L"    LIFT %s|%s|%s|%d:%d:%d:%d|%d|%d|%s|%s|%s|%s|%.9g|%d|%d|%d\n", l->Name, l->ID,
                        GuidToText(l->GUID), l->SubNet, l->UM, l->Slot, l->Addr, l->IDPro, l->InsContr,
                        l->Owner, l->Model, l->NameFloor, l->Comment, l->Lat, l->IdDB,
                        static_cast<int>(l->TabState().size()), l->TotLvlUnder);
        }
      }
    }
  }
  return out;
}

// A root whose points are working ones, so that a loaded tree is made of working nodes; it keeps
// its messages.
class WorkRoot : public CRootB {
 public:
  std::unique_ptr<CPunctB> CreatePunct() override { return std::make_unique<CPunct>(this); }
  void Message(const std::wstring& text, bool) override { messages.push_back(text); }
  void MessageF(const std::wstring& text, std::uint32_t, bool) override { messages.push_back(text); }

  std::vector<std::wstring> messages;
};

// A small park as a structure file holds it: two points, the first with a street of two houses
// (the second without lifts), a unit reached by identifier with a link key, a line controller's
// channel, and a group with a nested group.
inline constexpr wchar_t kSmallPark[] =
    L"<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
    L"<PULT Name=\"Парк\" GUID=\"0123456789ABCDEF0123456789ABCDEF\" IdDB=\"1\" TimeDriv=\"90\" "
    L"CRC=\"77\">\r\n"
    L"<DISP Name=\"Центр\" IdDB=\"10\" TypViewLift=\"2\" AskLift=\"1\">\r\n"
    L"<STREET Name=\"Ленина\" Fon=\"10,20,30\" IdDB=\"20\">\r\n"
    L"<HOME Name=\"5\" Lat=\"55.5\" IdDB=\"30\">\r\n"
    L"<LIFT Name=\"п1\" ID=\"Л-1\" GUID=\"000000010000400080000000000000A1\" SubNet=\"1\" UM=\"2\" "
    L"Slot=\"3\" Addr=\"4\" IDPro=\"0\" Ident=\"7\" Key=\"A0B1C2D3E4F5061728394A5B6C7D8E9F\" "
    L"NameFloor=\"-1;1;@T@;2\" Access=\"6\" Typ=\"1\" Owner=\"ЖЭК\" IdDB=\"40\"/>\r\n"
    L"<LIFT Name=\"п2\" ID=\"Л-2\" GUID=\"000000020000400080000000000000A2\" SubNet=\"100\" UM=\"0\" "
    L"Slot=\"1\" Addr=\"32\" Access=\"3\" Typ=\"0\" IdDB=\"41\"/>\r\n"
    L"</HOME>\r\n"
    L"<HOME Name=\"7\" IdDB=\"31\"/>\r\n"
    L"</STREET>\r\n"
    L"<GROUP Number=\"1\" Name=\"Все\" Rect=\"0,0,600,400\" IdDB=\"50\">"
    L"<LIFT GUID=\"000000010000400080000000000000A1\" Point=\"10,10\"/>"
    L"<GROUP Number=\"2\" Name=\"Двор\" Rect=\"50,60,300,200\" IdDB=\"51\">"
    L"<LIFT GUID=\"000000020000400080000000000000A2\" Point=\"4,5\"/></GROUP></GROUP>\r\n"
    L"</DISP>\r\n"
    L"<DISP Name=\"Север\" IdDB=\"11\"/>\r\n"
    L"</PULT>\r\n";

// The park text loaded into the root through its own document.
inline void LoadPark(CRootB& root, std::wstring_view text = kSmallPark) {
  root.XMLCreateDoc();
  root.XMLLoadText(text);
}

}  // namespace vexo::testing
