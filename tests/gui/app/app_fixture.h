// A main-window test's surroundings: its own settings folder and recorded operator boxes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <utility>

#include "gui/message_box.h"
#include "gui/rec_app.h"

using namespace pellrun::gui;  // the window classes under test

class AppFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(exeDirectory_.isValid());
        savedExeDirectory_ = CRecApp::Instance()->ExeDirectory();
        CRecApp::Instance()->SetExeDirectory(exeDirectory_.path() + "/");
        OperatorHooks hooks;
        hooks.message = [this](const QString& text, const QString& caption) {
            messages_.append(text);
            captions_.append(caption);
        };
        hooks.question = [this](const QString& text, const QString&) {
            questions_.append(text);
            return answer_;
        };
        hooks.chooseFolder = [this] {
            chooserRuns_++;
            return chosenFolder_;
        };
        hooks.folderAsked = [this](const QString& caption, const QString& start) {
            folderCaptions_.append(caption);
            folderStarts_.append(start);
        };
        hooks.chooseTraceFile = [this] {  // cancelled
            traceChooserRuns_++;
            return QString();
        };
        hooks.chooseJobFile = [this](bool) { return chosenJobFile_; };
        savedHooks_ = SetOperatorHooks(std::move(hooks));
    }
    void TearDown() override {
        SetOperatorHooks(savedHooks_);
        CRecApp::Instance()->SetExeDirectory(savedExeDirectory_);
    }

    QString SettingsPath() const { return exeDirectory_.path() + "/settings.ini"; }
    // A failed ASSERT here only leaves this helper; the calling test runs on.
    void WriteSettings(const QByteArray& content) const {
        QFile file(SettingsPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // A file that cannot be opened reads as empty, so a missing file and an empty one look alike.
    QByteArray ReadSettings() const {
        QFile file(SettingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir exeDirectory_;
    QStringList messages_;
    QStringList captions_;
    QStringList questions_;
    bool answer_ = true;
    QString chosenFolder_;
    int chooserRuns_ = 0;
    QStringList folderCaptions_;  // each folder choice's caption and start folder
    QStringList folderStarts_;
    int traceChooserRuns_ = 0;
    QString chosenJobFile_;  // what 打开作业… and 新建作业… are given; empty: cancelled

  private:
    QString savedExeDirectory_;
    OperatorHooks savedHooks_;
};
