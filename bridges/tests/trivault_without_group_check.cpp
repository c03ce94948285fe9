// A Trivault library that lacks the group check: Grouplatch must refuse to
// load beside it.
extern "C" __attribute__((visibility("default"))) int zar_Trivault_Version() { return 1; }
