#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/gui/Desktop.h"

namespace testsupport {

// Stands in for the desktop's dialogs and programs while it lives: each call is written down
// as one line ("file <title>", "files <title>", "folder <title>", "save <title> <suggested>",
// "open <address>") and answered from the queue; an empty queue answers as a cancel.
class RecordingDialogs final : public gui::DialogSeam {
public:
    RecordingDialogs() : previous_(gui::SetDialogSeam(this)) {}
    ~RecordingDialogs() override { gui::SetDialogSeam(previous_); }
    RecordingDialogs(const RecordingDialogs&) = delete;
    RecordingDialogs& operator=(const RecordingDialogs&) = delete;

    std::vector<std::string> calls;
    std::deque<std::vector<std::string>> answers;  // the paths of one answer each
    bool desktop_opens = true;                     // false: a desktop without a program for it

    std::string ChooseFile(QWidget*, const std::string& title, const std::string&) override { return One("file " + title); }
    std::vector<std::string> ChooseFiles(QWidget*, const std::string& title, const std::string&) override {
        return Next("files " + title);
    }
    std::string ChooseFolder(QWidget*, const std::string& title, const std::string&) override { return One("folder " + title); }
    std::string ChooseSaveFile(QWidget*, const std::string& title, const std::string&, const std::string& suggested) override {
        return One("save " + title + " " + suggested);
    }
    bool OpenWithDesktop(const std::string& address) override {
        calls.push_back("open " + address);
        return desktop_opens;
    }

private:
    std::vector<std::string> Next(const std::string& call) {
        calls.push_back(call);
        if (answers.empty()) return {};
        auto answer = std::move(answers.front());
        answers.pop_front();
        return answer;
    }
    std::string One(const std::string& call) {
        const auto answer = Next(call);
        return answer.empty() ? std::string() : answer.front();
    }

    gui::DialogSeam* previous_;
};

}  // namespace testsupport
