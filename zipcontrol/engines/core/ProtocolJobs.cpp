// The jobs of the protocol library, turned into the core's own options.
#include "ArchiveWork.h"

#include "Protocol.h"

namespace qzcore {

// Copies a protocol compression job field by field into CompressOptions and returns what the
// core's own compress overload returns for it.
int compress(const protocol::CompressionJob& job, WorkHooks& hooks)
{
    CompressOptions o;
    // The value "-1" selects the system's temporary folder; any other value is used as the folder
    // itself.
    o.tempFolder = job.tempFolder == "-1" ? protocol::systemTempFolder() : job.tempFolder;
    o.deleteEntries = job.deleteEntries;
    // An absent password becomes the empty string.
    o.password = job.password.value_or(std::string());
    o.recurse = job.recurseSubfolders;
    o.includeHidden = job.includeSystemAndHidden;
    // A mode outside these four cases leaves o.mode at its CompressOptions default.
    switch (job.mode) {
    case protocol::CompressionMode::AddToZipfile:
        o.mode = CompressionMode::add;
        break;
    case protocol::CompressionMode::CreateNewZipfile:
        o.mode = CompressionMode::createNew;
        break;
    case protocol::CompressionMode::UpdateEntriesIfNewer:
        o.mode = CompressionMode::updateIfNewer;
        break;
    case protocol::CompressionMode::FreshenFiles:
        o.mode = CompressionMode::freshen;
        break;
    }
    o.level = job.level;
    o.sourceFolder = job.sourceFolder;
    o.archivePath = job.archivePath;
    o.selection = job.filesSelection;
    return compress(o, hooks);
}

// Does the same for extraction: archive, selection, destination, password and test flag go into
// ExtractOptions, and the mode is mapped case by case.
int extract(const protocol::ExtractionJob& job, WorkHooks& hooks)
{
    ExtractOptions o;
    o.password = job.password;
    o.test = job.testOnly;
    switch (job.mode) {
    case protocol::ExtractionMode::Overwrite:
        o.mode = ExtractionMode::overwrite;
        break;
    case protocol::ExtractionMode::DontOverwrite:
        o.mode = ExtractionMode::dontOverwrite;
        break;
    case protocol::ExtractionMode::FreshenFiles:
        o.mode = ExtractionMode::freshen;
        break;
    }
    o.archivePath = job.zipfile;
    o.selection = job.filesSelection;
    o.destination = job.destinationPath;
    return extract(o, hooks);
}

}  // namespace qzcore
