#pragma once
// The system this build runs on, for the choices a program makes for its own system (the
// packer packs for it unless told otherwise).

enum class THostSystem { Linux, Windows };

THostSystem HostSystem();
