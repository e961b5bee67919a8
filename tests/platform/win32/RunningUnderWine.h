#pragma once
// Whether the test program runs under wine rather than on Windows: the few
// tests of something wine does not implement say so and skip there.

namespace orvella::test {

bool RunningUnderWine();

}  // namespace orvella::test
