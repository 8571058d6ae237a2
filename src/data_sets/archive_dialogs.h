// Archiving and restoring the data groups of the current set: the choice of groups, drives and archives, the
// parameters dialog of a part, the progress windows, the questions on every file problem, and the reports.
#pragma once

#include <string>
#include <vector>

#include "platform/value/value.h"
#include "tables/archive.h"
#include "tables/data_sets.h"

namespace vk::data_sets {

// Menu entries: archive the chosen groups of the current set, and restore from an archive.
bool MODULEARCHIVE(const std::vector<std::string>& types = {}, const std::string& name = {},
                   const std::string& description = {}, const std::string& drive = {}, Value* catalogue = nullptr,
                   tables::ArchiveControl* control = nullptr, const Value& confirm = {});
bool MODULERESTORE(const std::vector<std::string>& types = {}, Value* catalogue = nullptr,
                   tables::ArchiveControl* control = nullptr, const Value& confirm = {});

// The steps.
bool ARCHMODULE(Value& catalogue, const std::vector<std::string>& types);
bool ARCHIVE(const Value& catalogue, tables::ArchiveControl& control);
// Opens the control record's current part for writing, with the parameters dialog unless no_dialog.
bool CFILE(tables::ArchiveControl& control, const std::string& caption, double size, bool no_ask, bool no_dialog);
bool GETDRIVE(char& drive, const std::string& caption);
bool RESTGETDIR(tables::ArchiveControl& control, Value& catalogue, bool check_module);
bool RESTMODULE(const Value& catalogue, const std::vector<std::string>& types);
bool RESTORE(tables::ArchiveControl& control, const Value& catalogue);

// The archive name offered for a set: "O" + branch number + "Z" + set number ("Z" + set number when that is
// longer than the 8 characters of a name), so that no branch's or set's archive takes another's default.
std::string default_archive_name(const tables::SetDescriptor& set);

// The drives offered: letter + ":" (and a blank with blank_after) + "[label]", or "Nie gotowy!" for A and B.
std::vector<std::string> archive_drives(bool blank_after);

void ARCREPORT(const Value& catalogue, const tables::ArchiveControl& control);
void RESTREPORT(const Value& catalogue, const tables::ArchiveControl& control);

void register_archive_functions();

}  // namespace vk::data_sets
