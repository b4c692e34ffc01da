/*
 * Turns a page number into one of the three identity and network pages, or into nullptr for every
 * other number, so the caller has to test the result before using it.
 */
#include "tools/configurator/widgets/IdentityPages.h"

#include "tools/configurator/widgets/DirectPage.h"
#include "tools/configurator/widgets/OwnPage.h"
#include "tools/configurator/widgets/SystemPage.h"

CParamPage* MakeIdentityPage(SetranoPage page, CParamImage& image, CToolApp& app, const OwnState& own,
                             QWidget* parent) {
  switch (page) {
    case SetranoPage::System:
      return new CSystem(image, app, parent);
    case SetranoPage::Own:
      return new COwn(image, app, own, parent);
    case SetranoPage::Direct:
      return new CDirect(image, app, parent);
    default:
      return nullptr;
  }
}
