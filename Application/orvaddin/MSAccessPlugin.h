// Access: the button on Access's own bars "Query Datasheet" and "Table
// Datasheet"; a click sends the records and fields selected in the active
// datasheet as CSV text, the field names first.
#pragma once
#include "BasePlugin.h"

class CMSAccessPlugin : public CBasePlugin {
public:
    HRESULT Init(IDispatch* app, IDispatch* addinInstance);
    HRESULT Shutdown();
    void OnClick() override;

private:
    uintptr_t QueryKey() const { return app_.key(); }
    // A second key for the other bar, distinct from the application's.
    uintptr_t TableKey() const { return app_.key() + 4; }

    addin::Disp app_;
};

const int kAccessMaxRows = 5000;
