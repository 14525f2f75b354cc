/* Entry of the resource-only test module: nothing to do. */
int __stdcall ResourceOnlyEntry(void* module, unsigned reason, void* reserved) {
    (void)module;
    (void)reason;
    (void)reserved;
    return 1;
}
