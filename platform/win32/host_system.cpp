/*
 * Reports the host system; this build always answers Windows.
 */
#include "platform/host_system.h"

THostSystem HostSystem() { return THostSystem::Windows; }
