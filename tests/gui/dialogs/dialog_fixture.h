// A configuration dialog test's surroundings: recorded operator boxes, the virtual module on a
// pty with the port open to it, and helpers that act as the operator.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "core/config/config_block.h"
#include "core/link/serial_port.h"
#include "gui/main_dlg.h"
#include "gui/window_exchanges.h"
#include "sim/virtual_module.h"
#include "tests/gui/app/app_fixture.h"
#include "tests/support/virtual_module_fixture.h"

using namespace pellrun::gui;  // the window classes under test

using Bytes = std::vector<std::uint8_t>;

// The block with its sum in front, as a write puts it into flash.
inline Bytes WithSum(const Bytes& bytes1To15) {
    pellrun::ConfigBlock block{};
    std::copy(bytes1To15.begin(), bytes1To15.end(), block.begin() + 1);
    block[0] = pellrun::BlockSum(block);
    return Bytes(block.begin(), block.end());
}

class DialogFixture : public AppFixture {
  protected:
    void TearDown() override {
        port_.CloseComPort();
        if (module_) {
            EXPECT_TRUE(module_->Violations().empty());
            module_->Stop();
        }
        AppFixture::TearDown();
    }

    // Starts the module and opens the port to it, as a connection leaves it.
    void StartModule(std::vector<zelmo::Fault> faults = {}) {
        module_ = pellrun::testing::StartStrictModule(std::move(faults));
        ASSERT_TRUE(module_);
        ASSERT_TRUE(port_.OpenComPort(module_->PortPath(), 115200));
    }

    // The window's own port takes the line to the module instead of the test's.
    void HandPortTo(CMainDlg& window) {
        port_.CloseComPort();
        ASSERT_TRUE(window.Port().OpenComPort(module_->PortPath(), 115200));
    }

    // One copy of the configuration block as the module's flash holds it.
    Bytes Flash(std::uint32_t address) const { return module_->FlashAt(address, 16); }
    // The same once it holds `expected`, or after two seconds: the module takes the last frames
    // of a write after the write has returned.
    Bytes SettledFlash(std::uint32_t address, const Bytes& expected) const {
        QElapsedTimer waited;
        waited.start();
        Bytes bytes = Flash(address);
        while (bytes != expected && waited.elapsed() < 2000) {
            QTest::qWait(10);
            bytes = Flash(address);
        }
        return bytes;
    }

    // Block bytes 1 to 15 put into the module's flash, byte 0 their sum.
    void PutBlock(const Bytes& bytes1To15) { module_->WriteFlash(0x000000, WithSum(bytes1To15)); }

    pellrun::SerialPort port_;  // the port a connection leaves open
    bool noHandshake_ = false;  // the window's connection runs without handshake
    // What the window's dialogs ask the module through.
    WindowExchanges controller_{port_, [this] { return noHandshake_; }};
    std::unique_ptr<zelmo::VirtualModule> module_;
};

inline const Bytes kErasedCopy(16, 0xFF);

// Selects `position` as an operator does on a closed drop-down list, with the keyboard.
inline void ChooseItem(QComboBox* list, int position) {
    QTest::keyClick(list, Qt::Key_Home);
    for (int i = 0; i < position; ++i)
        QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->currentIndex(), position);
}

inline QStringList ItemTexts(const QComboBox* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->itemText(i);
    return texts;
}

// Runs `act` on the next modal dialog of type Dialog once it is up; a dialog that `act` leaves
// open is then cancelled, so no test can hang on it.
template <typename Dialog>
void ActOnModal(std::function<void(Dialog&)> act) {
    QTimer::singleShot(0, [act] {
        QWidget* modal = QApplication::activeModalWidget();
        // A dialog waiting for its exchange with the module takes no input: try again later.
        if (modal != nullptr && !modal->isEnabled()) {
            ActOnModal(act);
            return;
        }
        auto* dialog = qobject_cast<Dialog*>(modal);
        if (dialog == nullptr) {
            ADD_FAILURE() << "the expected dialog is not up";
            if (modal != nullptr) modal->close();
            return;
        }
        act(*dialog);
        if (dialog->isVisible()) dialog->reject();
    });
}
