// Shared set-up of the viewer's tests: a private settings store, recorded message boxes, and archives
// written with the archive's own writers.
#pragma once

#include "Msgbox.h"

#include <QString>
#include <QTemporaryDir>
#include <array>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

struct TSlotSpec {
    std::string id;  // IDDatch
    std::string tip; // TipDatch
    int kolGraf = 0;
    int maxTime = 0, maxBase = 0, maxSpeed = 0, maxPower = 0, averFactor = 0;
    std::string unit;
    double limit = 0;
    // The event list's lines; empty gives Start at 0 s and End at 0.19 s (20 rows at 100 rows per second).
    std::vector<std::string> events;
};

// One contents row; texts are UTF-8 here and stored as Windows-1251.
struct TRowSpec {
    int number = 1;
    std::string comment;
    int year = 2012, month = 1, day = 5;
    std::string timeStart = "9:05:07", timeStop = "9:15:00";
    int kolDatch = 0;
    std::array<TSlotSpec, 4> sensors;
    std::string imDirData = "JAN-12\\D05\\Experiment.001";
    std::string skorost = "1000";
};

// A torque slot (three values) of the recorder's kind.
TSlotSpec TorqueSlot(int maxTime = 60);

class TViewerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString Root() const { return dir_.path(); }
    std::string RootPath() const { return dir_.path().toStdString(); }
    // A folder below the test's root, created.
    QString MakeFolder(const QString& relative) const;

    void WriteString(const std::string& key, const std::string& name, const std::string& value) const;
    void WriteInteger(const std::string& key, const std::string& name, int value) const;
    int ReadInteger(const std::string& key, const std::string& name) const;
    // Replaces the user's store file with bytes that are no store.
    void DamageStore() const;

    // An archive below the root: Contents.dbf with these rows (and, when withFiles is set, each recorded
    // slot's event list and data table); returns its folder. ARXDIR points at it when setArxdir is set.
    QString MakeArchive(const std::vector<TRowSpec>& rows, bool setArxdir = true, bool withFiles = true);

    std::vector<TMsgBoxCall> boxes_;

private:
    QTemporaryDir dir_;
    QString oldCurrent_;
};

// Runs `action` on the modal widget that `trigger` opens, once it is shown.
void WithModal(const std::function<void()>& trigger, const std::function<void(QWidget*)>& action);

// "error|caption|text", so that lists of boxes compare with readable failure messages.
std::string Box(TMsgIcon icon, const QString& caption, const QString& text);
std::vector<std::string> Boxes(const std::vector<TMsgBoxCall>& calls);
