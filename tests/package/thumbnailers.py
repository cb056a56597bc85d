# SPDX-FileCopyrightText: 2026 The Vorlix authors
# SPDX-License-Identifier: MIT
"""The desktops' own thumbnail services, run on the unpacked packages.

gnome ROOT FILE...    GNOME's thumbnail factory (GnomeDesktop 3.0 and 4.0, as far
                      as they are installed). Run where ROOT's /usr is laid over the
                      system's /usr (in a mount namespace of its own), since the
                      factory runs thumbnailers in a sandbox that shows them /usr
                      only. In a data folder that holds both vorlix.thumbnailer and
                      gdk-pixbuf's file, the factory takes the one the file system
                      lists first; the folders are laid out on a tmpfs, which lists
                      the newer file first, in both orders. The copy in share/gnome,
                      which a Debian GNOME session puts first in XDG_DATA_DIRS, must
                      win in both, and its thumbnails must be the tool's own.
tumbler ROOT FILE...  Xfce's thumbnail service, tumblerd, asked over the session bus
                      (run under dbus-run-session) for large thumbnails, with ROOT's
                      share first in XDG_DATA_DIRS and its bin first on PATH: every
                      thumbnail must be the tool's own.

Prints what it checked; exits 1 after the first failure that it reports as FAIL.
"""

import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf, Gio, GLib  # noqa: E402

failures = 0


def fail(text):
    global failures
    failures += 1
    print("FAIL:", text, file=sys.stderr)


def pixels(pixbuf):
    """The picture's size and a digest of its pixels as RGBA, without the rows' padding
    (tumblerd keeps every thumbnail with an alpha channel, the tool writes opaque
    pictures without one)."""
    if not pixbuf.get_has_alpha():
        pixbuf = pixbuf.add_alpha(False, 0, 0, 0)
    width, height = pixbuf.get_width(), pixbuf.get_height()
    data = pixbuf.read_pixel_bytes().get_data()
    stride, row = pixbuf.get_rowstride(), width * pixbuf.get_n_channels()
    digest = hashlib.sha256()
    for y in range(height):
        digest.update(data[y * stride:y * stride + row])
    return [width, height, digest.hexdigest()]


def tool_thumbnails(tool, files, size, folder):
    """What `vorlix thumbnail` makes of each file at size, None where it makes none."""
    result = {}
    for i, path in enumerate(files):
        out = os.path.join(folder, "reference-%d.png" % i)
        run = subprocess.run([tool, "thumbnail", "--force", "-s", str(size), path, out],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result[path] = pixels(GdkPixbuf.Pixbuf.new_from_file(out)) if run.returncode == 0 else None
    return result


def factory_child(version, files):
    """One factory of one GnomeDesktop version (a process each: the versions cannot
    share one): for each file a JSON line with the thumbnail's pixels."""
    gi.require_version("GnomeDesktop", version)
    from gi.repository import GnomeDesktop
    factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.LARGE)
    for path in files:
        uri = Gio.File.new_for_path(path).get_uri()
        try:
            thumbnail = pixels(factory.generate_thumbnail(uri, "image/x-icns", None))
        except GLib.Error as error:
            thumbnail = str(error)
        print(json.dumps({"path": path, "thumbnail": thumbnail}), flush=True)


def run_factory(version, data_dirs, files, scratch):
    """The factory run with the given data folders and an empty user folder: which
    program it started for each file (from its debug messages) and what it gave."""
    home = tempfile.mkdtemp(dir=scratch)
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(home, "data"),
               XDG_CACHE_HOME=os.path.join(home, "cache"), HOME=home,
               XDG_DATA_DIRS=":".join(data_dirs), G_MESSAGES_DEBUG="GnomeDesktop",
               GSETTINGS_BACKEND="memory", GSETTINGS_SCHEMA_DIR="/usr/share/glib-2.0/schemas")
    run = subprocess.run([sys.executable, __file__, "factory-child", version] + files,
                         env=env, capture_output=True, text=True, timeout=300)
    # GLib prints debug messages on standard output.
    programs = [line.split("--seccomp")[-1].split()[1] for line in run.stdout.splitlines()
                if "About to launch script:" in line]
    results = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    if run.returncode != 0 or len(programs) != len(files) or len(results) != len(files):
        fail("GnomeDesktop %s factory: exit %d, %s%s" % (version, run.returncode, run.stdout[-2000:],
                                                          run.stderr[-2000:]))
        return []
    return [(r["path"], p, r["thumbnail"]) for r, p in zip(results, programs)]


def lay_out(folder, first, second):
    """A thumbnailers folder on a tmpfs with first listed before second: a tmpfs lists
    the newer file first. The names as listed."""
    os.makedirs(folder)
    for source in (second, first):
        shutil.copyfile(source, os.path.join(folder, os.path.basename(source)))
    return [name for name in os.listdir(folder)]


def gnome(root, files):
    gi.require_version("GIRepository", "2.0")
    from gi.repository import GIRepository
    installed = GIRepository.Repository.get_default().enumerate_versions("GnomeDesktop")
    versions = [version for version in ("3.0", "4.0") if version in installed]
    for version in ("3.0", "4.0"):
        if version not in versions:
            print("GnomeDesktop %s not installed" % version)
    if not versions:
        fail("no GnomeDesktop to run")
        return
    ours = os.path.join(root, "usr/share/thumbnailers/vorlix.thumbnailer")
    gnome_copy = os.path.join(root, "usr/share/gnome/thumbnailers/vorlix.thumbnailer")
    pixbuf = "/usr/share/thumbnailers/gdk-pixbuf-thumbnailer.thumbnailer"
    scratch = tempfile.mkdtemp(dir="/dev/shm")
    try:
        expected = tool_thumbnails("/usr/bin/vorlix", files, 256, scratch)
        orders = {"vorlix.thumbnailer listed first": (ours, pixbuf),
                  "gdk-pixbuf's listed first": (pixbuf, ours)}
        listings = []
        for version in versions:
            for order, (first, second) in orders.items():
                data = tempfile.mkdtemp(dir=scratch)
                listings.append(lay_out(os.path.join(data, "share/thumbnailers"), first, second))
                os.makedirs(os.path.join(data, "gnome/thumbnailers"))
                shutil.copy(gnome_copy, os.path.join(data, "gnome/thumbnailers"))
                # Without the GNOME session's folder the listing decides: the check
                # tells the two orders apart.
                plain = run_factory(version, [data + "/share"], files[:1], scratch)
                wanted = "vorlix" if first == ours else "/usr/bin/gdk-pixbuf-thumbnailer"
                if [p for _, p, _ in plain] != [wanted]:
                    fail("GnomeDesktop %s, %s, share only: ran %s" % (version, order, plain))
                # As a Debian GNOME session orders them: share/gnome, local, share.
                session = [data + "/gnome", data + "/local", data + "/share"]
                checked = files if version == versions[0] and first == pixbuf else files[:2]
                for path, program, thumbnail in run_factory(version, session, checked, scratch):
                    if program != "vorlix":
                        fail("GnomeDesktop %s, %s: %s ran for %s" % (version, order, program, path))
                    elif expected[path] is not None and thumbnail != expected[path]:
                        fail("GnomeDesktop %s, %s: the thumbnail of %s is %s, the tool's %s"
                             % (version, order, path, thumbnail, expected[path]))
                print("GnomeDesktop %s, %s: vorlix ran for %d files" % (version, order, len(checked)))
        if len({tuple(listing) for listing in listings}) != 2:
            fail("the tmpfs did not list the two files in both orders: %s" % listings)
        # The folders as installed, in the order of a Debian GNOME session.
        installed = run_factory(versions[0], ["/usr/share/gnome", "/usr/local/share", "/usr/share"],
                                files[:1], scratch)
        if [p for _, p, _ in installed] != ["vorlix"]:
            fail("GnomeDesktop %s on the installed folders: ran %s" % (versions[0], installed))
    finally:
        shutil.rmtree(scratch)


def tumbler(root, files):
    scratch = tempfile.mkdtemp()
    try:
        expected = tool_thumbnails(os.path.join(root, "usr/bin/vorlix"), files, 256, scratch)
        bus = Gio.bus_get_sync(Gio.BusType.SESSION)
        proxy = Gio.DBusProxy.new_sync(bus, Gio.DBusProxyFlags.NONE, None,
                                       "org.freedesktop.thumbnails.Thumbnailer1",
                                       "/org/freedesktop/thumbnails/Thumbnailer1",
                                       "org.freedesktop.thumbnails.Thumbnailer1", None)
        loop = GLib.MainLoop()
        errors = []

        def on_signal(_proxy, _sender, signal, parameters):
            if signal == "Error":
                errors.append(parameters.unpack())
            elif signal == "Finished":
                loop.quit()

        proxy.connect("g-signal", on_signal)
        uris = [Gio.File.new_for_path(path).get_uri() for path in files]
        proxy.call_sync("Queue", GLib.Variant("(asasssu)", (uris, ["image/x-icns"] * len(uris),
                                                             "large", "default", 0)),
                        Gio.DBusCallFlags.NONE, 60000, None)
        GLib.timeout_add_seconds(120, loop.quit)
        loop.run()
        cache = os.path.join(os.environ["XDG_CACHE_HOME"], "thumbnails/large")
        made = 0
        for path, uri in zip(files, uris):
            if expected[path] is None:
                continue
            thumbnail = os.path.join(cache, hashlib.md5(uri.encode()).hexdigest() + ".png")
            if not os.path.exists(thumbnail):
                fail("tumblerd made no thumbnail of %s: %s" % (path, errors))
                continue
            got = pixels(GdkPixbuf.Pixbuf.new_from_file(thumbnail))
            if got != expected[path]:
                fail("tumblerd's thumbnail of %s is %s, the tool's %s" % (path, got, expected[path]))
            made += 1
        print("tumblerd: the tool's thumbnails for %d of %d files" % (made, len(files)))
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    command, arguments = sys.argv[1], sys.argv[2:]
    if command == "factory-child":
        factory_child(arguments[0], arguments[1:])
    elif command == "gnome":
        gnome(arguments[0], arguments[1:])
    elif command == "tumbler":
        tumbler(arguments[0], arguments[1:])
    sys.exit(1 if failures else 0)
