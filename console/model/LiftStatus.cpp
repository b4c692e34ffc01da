// The operator's lift marks across restarts: selected, calls only and postponed (alarm column 2).
#include "common/link/errors/ErrorXML.h"
#include "console/model/Lift.h"
#include "console/model/Root.h"
#include "console/model/StructFiles.h"
#include "console/model/XmlAttr.h"
#include "platform/text/Format.h"

namespace {

constexpr std::uint32_t kStrSaveStruct = 33469;
constexpr std::uint32_t kStrCreateParser = 41080;
constexpr std::uint32_t kStrAppendChild = 41081;
constexpr std::uint32_t kStrCreatePi = 41082;
constexpr std::uint32_t kStrLoadFile = 41089;
constexpr wchar_t kLiftTag[] = L"LIFT";

// Callers fill the node that AppendChild returns. A null at either step becomes an ErrorXML, so
// they need no checks of their own.
vexo::XmlNode AppendElement(vexo::XmlDocument& doc, const vexo::XmlNode& parent, std::wstring_view tag) {
  const vexo::XmlNode e = doc.CreateElement(tag);
  if (e.IsNull()) throw ErrorXML::FromResElement(kStrXmlCreate, vexo::xmlcode::kFail, tag);
  const vexo::XmlNode added = parent.AppendChild(e);
  if (added.IsNull()) throw ErrorXML::FromResElement(kStrXmlAdd, vexo::xmlcode::kFail, tag);
  return added;
}

void SetMark(const vexo::XmlNode& lift, std::wstring_view attribute, std::wstring_view element,
             std::int32_t value) {
  if (!lift.SetAttribute(attribute, vexo::Format(L"%d", value)))
    throw ErrorXML::FromResParam(kStrXmlAdd, vexo::xmlcode::kFail, element, attribute);
}

}  // namespace

// The whole document is built in memory before anything is written, so an ErrorXML thrown while
// building it leaves the previous file as it was. Every such error ends in the one catch below.
void CRoot::SaveLiftStatus() {
  try {
    vexo::XmlDocument doc = vexo::XmlDocument::Create();
    if (doc.IsNull()) throw ErrorXML::FromRes(kStrCreateParser, vexo::xmlcode::kFail);
    const vexo::XmlNode pi = doc.CreateProcessingInstruction(L"xml", L"version=\"1.0\"");
    if (pi.IsNull()) throw ErrorXML::FromRes(kStrCreatePi, vexo::xmlcode::kFail);
    if (doc.AppendChild(pi).IsNull()) throw ErrorXML::FromRes(kStrAppendChild, vexo::xmlcode::kFail);
    const vexo::XmlNode top = AppendElement(doc, doc.Node(), kTag);
    for (CNodeB* node : LiftIndex) {
      const auto* lift = dynamic_cast<const CLift*>(node);
      // The index holds base nodes, hence the cast. A lift without marks gets no element, and a
      // mark that is off gets no attribute, so a value of 0 is not written.
      if (!lift || !(lift->OnlyCall || lift->IsSelected || lift->m_alarmColumn == CLift::kColumnPostponed))
        continue;
      const vexo::XmlNode e = AppendElement(doc, top, kLiftTag);
      SetMark(e, L"IdDB", L"", lift->IdDB);
      if (lift->OnlyCall) SetMark(e, L"OnlyCall", kLiftTag, 1);
      if (lift->IsSelected) SetMark(e, L"IsSelected", kLiftTag, 1);
      if (lift->m_alarmColumn == CLift::kColumnPostponed) SetMark(e, L"IsOtl", kLiftTag, 1);
    }
    // Written with no mark as well: the marks the operator took off must not come back.
    WriteStructText(doc, FilePath(GetStatusFileName()), kStrSaveStruct);
  } catch (const ErrorXML& e) {
    MessageF(e.Text(), e.Code(), true);
  }
}

// Puts the file's marks onto lifts already in the index, so the structure must be loaded and the
// index sorted before this runs: Find is a binary search. An attribute that is absent leaves the
// lift's present mark as it is.
void CRoot::LoadLiftStatus() {
  const std::wstring file = GetStatusFileName();
  try {
    vexo::XmlDocument doc = vexo::XmlDocument::Create();
    if (doc.IsNull()) throw ErrorXML::FromRes(kStrCreateParser, vexo::xmlcode::kFail);
    const vexo::XmlResult loaded = doc.LoadFile(FilePath(file));
    if (!loaded) throw ErrorXML::FromRes(kStrLoadFile, loaded.code);
    // The first element of the expected name ends the search; other top-level nodes, such as the
    // processing instruction, are passed over.
    vexo::XmlNode top;
    for (vexo::XmlNode n = doc.FirstChild(); n && !top; n = n.NextSibling())
      if (n.IsElement() && n.NameIs(kTag)) top = n;
    if (!top) return;
    for (vexo::XmlNode n = top.FirstChild(); n; n = n.NextSibling()) {
      if (!n.IsElement() || !n.NameIs(kLiftTag)) continue;
      if (!n.GetAttribute(L"IdDB")) continue;
      const std::int32_t id = XmlGetInt(n, L"", L"IdDB", 0);
      auto* lift = dynamic_cast<CLift*>(LiftIndex.Find(id));
      // The structure may have lost this lift since the marks were saved: it is logged and the
      // remaining marks are still applied.
      if (!lift) {
        Shell().Put(vexo::Format(L"Not find lift IdDB=%d", id));
        continue;
      }
      if (n.GetAttribute(L"IsSelected")) {
        lift->IsSelected = XmlGetInt(n, kLiftTag, L"IsSelected", 0) != 0;
        if (lift->IsSelected) Shell().RedrawLift(*lift);
      }
      if (n.GetAttribute(L"OnlyCall")) {
        lift->OnlyCall = XmlGetInt(n, kLiftTag, L"OnlyCall", 0) != 0;
        if (lift->OnlyCall) {
          Shell().DropAlarm(*lift);
          Shell().RedrawLift(*lift);
        }
      }
      // The column mark alone does not postpone the lift: Suspend is called again, as
      // PostponeMaintenance does, and the alarm is dropped before the column is set.
      if (n.GetAttribute(L"IsOtl") && XmlGetInt(n, kLiftTag, L"IsOtl", 0) != 0) {
        Shell().DropAlarm(*lift);
        lift->m_alarmColumn = CLift::kColumnPostponed;
        Suspend(lift->IdDB);
        Shell().RedrawLift(*lift);
      }
    }
  } catch (const ErrorXML& e) {
    Shell().PutErr(e.Text() + L" " + file, e.Code(), false);
  }
}
