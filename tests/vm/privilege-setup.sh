# lorvan-run in the guest as the package installs it, and the bench group
# as the generated udev rules give it its cards: sourced by the checks and
# the benchmarks. Members are uid 1000 in group 1001.

group=1001
launcher=/opt/lorvan-run/lorvan-run
# Through env: setpriv itself executes its program still holding root's
# capabilities, which would pass any file-permission check; env runs as the
# member, so lorvan-run's mode 0750 root:group is what decides.
as_member() { /opt/util-linux/setpriv --reuid=1000 --regid=1000 --groups=$group --inh-caps=-all env "$@"; }

# The launcher on a tmpfs (the initramfs keeps no file capabilities), root's
# and the group's, mode 0750, with its two capabilities permitted only.
mkdir -p /opt/lorvan-run
mount -t tmpfs -o mode=0755 lorvan-run /opt/lorvan-run
cp /bin/lorvan-run "$launcher"
chown 0:$group "$launcher"
chmod 0750 "$launcher"
/opt/libcap/setcap cap_dac_override,cap_sys_rawio=p "$launcher" || fail "setcap on lorvan-run"

# The configured cards' UIO nodes: readable by the group (waits read them).
for id in "10ec 8139" "10ec 8029" "1b36 0002"; do
  node=$(uio_node $id)
  chgrp $group "$node" && chmod 0640 "$node"
done

