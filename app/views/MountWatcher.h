// The mounted volumes the filter panel offers as drives, and the watch on
// the mount table that tells it when a volume comes or goes. The kernel
// flags a change of /proc/self/mounts as an exceptional condition on the
// open file; a file watcher never fires on it. Tests replace the source.
#pragma once
#include <QObject>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QSocketNotifier;

// The mount points of the table's local volumes (pseudo file systems left
// out), removable ones first, each group in the table's order.
// isRemovable is asked with the mounted device (e.g. "/dev/sdb1").
std::vector<QString> ListMountedVolumes(const std::string& mountsText,
                                        const std::function<bool(const std::string&)>& isRemovable);
// Whether the block device is removable media, by the kernel's flag of the
// disk it belongs to.
bool IsRemovableDevice(const std::string& device);

class IMountSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::vector<QString> GetDrives() = 0;
signals:
    // A volume was mounted or unmounted.
    void MountsChanged();
};

// The real source: /proc/self/mounts, watched on the interface thread.
class CProcMountSource : public IMountSource {
    Q_OBJECT
public:
    explicit CProcMountSource(QObject* parent = nullptr);
    ~CProcMountSource() override;
    std::vector<QString> GetDrives() override;
    bool IsWatching() const { return notifier_ != nullptr; }

private:
    void OnTableChanged();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};
