#pragma once
// The sheet's pages of the unit's identity and network: system, own network, directions.
#include "tools/configurator/OwnFields.h"
#include "tools/configurator/SheetPages.h"
#include "tools/configurator/widgets/ParamPage.h"

// The page, or none when it is not one of these.
CParamPage* MakeIdentityPage(SetranoPage page, CParamImage& image, CToolApp& app, const OwnState& own,
                             QWidget* parent);
