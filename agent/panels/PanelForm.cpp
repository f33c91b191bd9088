/*
 * PanelHide acts only while showing, so repeated hides run FormHide once.
 */
#include "agent/panels/PanelForm.h"

void TPanelForm::PanelHide()
{
    if (!showing_)
        return;
    showing_ = false;
    hide();
    FormHide();
}

void TPanelForm::PanelShow()
{
    showing_ = true;
    show();
    FormShow();
}
