#pragma once
// What the views need of the application object: the chromatogram and spectrum display
// options kept for the whole run (and in the user's profile).
//
// The application object implements it and registers itself while it exists; the views
// never include the application. Without a registered application (view tests, tools)
// a built-in stand-in answers: default options of its own for the run, nothing written
// to a profile. The document, the identity and file tracking come through the
// core's CAppServices.

#include "suite/grolix/DisplayOptions.h"

class CViewServices {
public:
    virtual ~CViewServices() = default;

    // The run's display options; the plots copy them in and back.
    virtual ChroDisplayOptions& GetChroDisplayOptions() = 0;
    virtual SpecDisplayOptions& GetSpecDisplayOptions() = 0;
    // True once the options were found in the profile or stored there.
    virtual bool AreChroDisplayOptionsStored() const = 0;
    // Writes the chromatogram options into the profile; from then on they count as stored.
    virtual void StoreChroDisplayOptions() = 0;
};

// The registered application, or the built-in stand-in.
CViewServices& ViewServices();
// Registers an application (null: none); answers the one registered before, so that a
// nested registration can put it back.
CViewServices* RegisterViewServices(CViewServices* pServices);
