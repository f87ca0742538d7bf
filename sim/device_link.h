// A symlink with a fixed name pointing at the simulator's pty, so scripts
// need not learn the pty's number.
#ifndef LINEWATCHER_SIM_DEVICE_LINK_H_
#define LINEWATCHER_SIM_DEVICE_LINK_H_

#include <string>

namespace upssim {

class DeviceLink {
 public:
  DeviceLink() = default;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;
  ~DeviceLink() { Remove(); }

  // Makes `path` a symlink to `target`. An existing symlink at `path` is
  // replaced; anything else there is left alone and std::runtime_error
  // thrown.
  void Create(std::string path, const std::string& target);

  // Removes the link, unless something else has taken its place since.
  void Remove();

 private:
  std::string path_;
  std::string target_;
};

}  // namespace upssim

#endif  // LINEWATCHER_SIM_DEVICE_LINK_H_
