/*
 * Defines the six exported window variables, all null at load, and keeps them current.
 * TrackWindowVariables installs one factory observer that stores each window the factory makes in
 * the variable of its kind, so each variable names the latest window of that kind.
 */
#include "module/formvars.h"

#include "forms/formfactory.h"
#include "forms/historysuspectsform/historysuspectsform.h"
#include "forms/suspectsactionform/suspectsactionform.h"
#include "forms/suspectsform/suspectsform.h"
#include "forms/tt1/tooltipformleft.h"
#include "forms/tt1/tooltipformright.h"

extern "C" {
ZRUN_MODULE_API TSuspectsForm* SuspectsForm = nullptr;
ZRUN_MODULE_API THistorySuspectsForm* HistorySuspectsForm = nullptr;
ZRUN_MODULE_API TSuspectsActionForm* SuspectsActionForm = nullptr;
ZRUN_MODULE_API TTooltipFormLeft* TooltipFormLeft = nullptr;
ZRUN_MODULE_API TTooltipFormRight* TooltipFormRight = nullptr;
ZRUN_MODULE_API TfrmTT1* frmTT1 = nullptr;
}

void TrackWindowVariables() {
    // The kind alone picks the variable, and the static_cast relies on the factory passing a
    // window of the class that kind makes. A kind with no case here leaves all six variables as
    // they were.
    formfactory::SetObserver([](formfactory::Kind kind, QWidget* latest) {
        using formfactory::Kind;
        switch (kind) {
        case Kind::Suspects:
            SuspectsForm = static_cast<TSuspectsForm*>(latest);
            break;
        case Kind::History:
            HistorySuspectsForm = static_cast<THistorySuspectsForm*>(latest);
            break;
        case Kind::Action:
            SuspectsActionForm = static_cast<TSuspectsActionForm*>(latest);
            break;
        case Kind::TooltipLeft:
            TooltipFormLeft = static_cast<TTooltipFormLeft*>(latest);
            break;
        case Kind::TooltipRight:
            TooltipFormRight = static_cast<TTooltipFormRight*>(latest);
            break;
        case Kind::Tooltip:
            frmTT1 = static_cast<TfrmTT1*>(latest);
            break;
        }
    });
}
