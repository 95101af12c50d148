// A plug-in that the probes load: code in a file of whoever owns the copy the test makes.

extern "C" int securityProbePlugIn() {
    return 1;
}
