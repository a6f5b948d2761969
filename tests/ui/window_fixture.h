// SPDX-License-Identifier: MIT
// A main window on drives the test chooses: a captured driver (no drives
// unless the test adds some) is installed before the window is created, so
// no real disk is ever probed.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "device/captured_driver.h"
#include "qt_printers.h"
#include "tform1.h"

class WindowTest : public ::testing::Test {
protected:
    // Add drives to `driver` (setDrive, or LoadCaptures of a fixture folder)
    // before calling CreateWindow().
    std::shared_ptr<device::CapturedDriver> driver = std::make_shared<device::CapturedDriver>();
    std::unique_ptr<TForm1> form;

    TForm1& CreateWindow() {
        installed_ = std::make_unique<device::ScopedDriver>(driver);
        form = std::make_unique<TForm1>();
        Form1 = form.get();
        return *form;
    }

    void TearDown() override {
        Form1 = nullptr;
        form.reset();
        installed_.reset();
    }

private:
    std::unique_ptr<device::ScopedDriver> installed_;
};
