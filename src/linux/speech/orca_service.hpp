#pragma once

namespace orlo::linux_backend {

// Where a running Orca offers its D-Bus service: Orca 49 documents org.gnome.Orca.Service;
// its development line since publishes the same methods as org.gnome.Orca1.Service.
struct OrcaService {
    const char* busName;
    const char* objectPath;
    const char* interface;
};

inline constexpr OrcaService kOrcaServices[] = {
    {"org.gnome.Orca.Service", "/org/gnome/Orca/Service", "org.gnome.Orca.Service"},
    {"org.gnome.Orca1.Service", "/org/gnome/Orca1/Service", "org.gnome.Orca1.Service"},
};

}  // namespace orlo::linux_backend
