#pragma once
// What the window tests ask of a running folder-encrypt through ZR_ENCRYPT_TEST_HOOK, the one
// place the program reads it: "slow" makes every chunk of packing take a while, so a test can
// close the window in the middle; "damage" spoils one byte in the middle of the written
// copy's archive before it is read back, so a test can see the folder stay.

class TEncryptCommand;

void InstallTestHooks(TEncryptCommand& command);
