#pragma once
// The engine self-check of `qorhockey --selfcheck`: 0 when every check passed.
int RunSelfCheck();
