// Keeps the chatter that libraries print on standard error (decoders, the
// windowing system's probes) off the terminal for as long as it lives, so
// that the program's own one-line messages stand alone.
#pragma once

namespace qx {

class StderrSilencer {
public:
    explicit StderrSilencer(bool active);
    ~StderrSilencer();
    StderrSilencer(const StderrSilencer&) = delete;
    StderrSilencer& operator=(const StderrSilencer&) = delete;

private:
    int saved = -1;
};

}  // namespace qx
