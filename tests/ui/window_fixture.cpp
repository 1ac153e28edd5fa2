/*
 * Gives each window test function a fresh fixture, dropped when it ends.
 */
#include "window_fixture.hpp"

namespace payroll {

void WindowTest::init() {
  fixture = std::make_unique<WindowFixture>();
}

void WindowTest::cleanup() {
  fixture.reset();
}

}  // namespace payroll
