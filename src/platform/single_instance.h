#pragma once

// One running copy per executable file name (the Windows build uses a named mutex of that name). A copy under
// another file name may run beside it.

#include <QLockFile>
#include <QString>
#include <memory>

namespace velmora {

class SingleInstance
{
public:
    enum class Result { acquired, already_running, cannot_create };

    // name: the executable's file name without folder. folder: where the lock lives (the user's runtime folder).
    explicit SingleInstance(const QString &name, QString folder = {});
    ~SingleInstance();

    Result acquire();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace velmora
