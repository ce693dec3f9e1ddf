#include "core/probe.h"

SP_REGISTER(Probe)
void Probe::reflect(sp::TypeBuilder<Probe>& t) {
    t.field("Number", &Probe::Number)
        .field("Speed", &Probe::Speed)
        .field("Flag", &Probe::Flag)
        .field("LogUpdates", &Probe::LogUpdates)
        .field("Label", &Probe::Label)
        .field("Target", &Probe::Target)
        .field("Targets", &Probe::Targets)
        .field("Numbers", &Probe::Numbers)
        .field("Picture", &Probe::Picture)
        .field("Sound", &Probe::Sound)
        .field("Place", &Probe::Place)
        .static_field("Counter", &Probe::Counter)
        .op("Ping", &Probe::Ping)
        .op("Aim", &Probe::Aim);
}
