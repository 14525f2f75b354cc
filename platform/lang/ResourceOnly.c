/* Entry of a resource-only language module: nothing to do. */
int __stdcall OrvLangEntry(void* module, unsigned reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
