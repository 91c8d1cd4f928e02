#include "BeepPlayerFactory.h"

namespace {
class SilentPlayer : public BeepPlayer {
public:
    void Play(const QString&) override {}
};
} // namespace

std::unique_ptr<BeepPlayer> MakeBeepPlayer() {
    return std::make_unique<SilentPlayer>();
}
