/*
 * Builds the document for a child window kind and hands it out only after its title has been taken
 * from the kind's template.
 */
#include "console/app/ZarvoDoc.h"

#include "platform/resources/Resources.h"

bool CZarvoDoc::OnNewDocument() {
  m_modified = false;
  // A missing string resource shows as S and its number, so id 208 without text gives the title
  // S208.
  SetTitle(vexo::LoadResString(m_template.titleId).value_or(L"S" + std::to_wstring(m_template.titleId)));
  return true;
}

std::unique_ptr<CZarvoDoc> CreateZarvoDoc(DocKind kind) {
  std::unique_ptr<CZarvoDoc> doc;
  switch (kind) {
    case DocKind::kTree:
      doc = std::make_unique<CMTreeDoc>();
      break;
    case DocKind::kTab:
      doc = std::make_unique<CMTabDoc>();
      break;
    case DocKind::kBlk:
      doc = std::make_unique<CMBlkDoc>();
      break;
    case DocKind::kGrp:
      doc = std::make_unique<CMGrpDoc>();
      break;
    case DocKind::kStreet:
      doc = std::make_unique<CMStreetDoc>();
      break;
    case DocKind::kProvider:
      doc = std::make_unique<CMProviderDoc>();
      break;
    case DocKind::kLog:
      doc = std::make_unique<CMLogDoc>();
      break;
  }
  // A kind outside the switch leaves doc null and ends the same way as a failed OnNewDocument.
  if (!doc || !doc->OnNewDocument()) return nullptr;
  return doc;
}
