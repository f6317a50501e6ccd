#!/usr/bin/env python3
"""The qtbase feature check of scripts/check-vcpkg-configure, fed manifests that differ from vcpkg.json.

Only the feature check runs (--features-only): the configure and build of the same script are the
ctest test vcpkg_configure.
"""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
CHECK = os.path.join(ROOT, "scripts", "check-vcpkg-configure")


def program_qtbase(manifest):
    """The qtbase entry of the program's dependencies."""
    return next(d for d in manifest["dependencies"] if isinstance(d, dict) and d["name"] == "qtbase")


class QtbaseFeatureCheck(unittest.TestCase):
    def setUp(self):
        with open(os.path.join(ROOT, "vcpkg.json"), encoding="utf-8") as f:
            self.manifest = json.load(f)
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def check(self, manifest):
        path = os.path.join(self.folder.name, "vcpkg.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(manifest, f)
        return subprocess.run([sys.executable, CHECK, "--manifest", path, "--features-only"], capture_output=True,
                              text=True, timeout=120)

    def assert_fails_naming(self, manifest, feature, place):
        done = self.check(manifest)
        self.assertNotEqual(done.returncode, 0, done.stdout)
        self.assertIn(f"\n  {feature} (", done.stderr)
        self.assertIn(place, done.stderr)

    def test_the_manifest_passes(self):
        done = self.check(self.manifest)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("sessionmanager", done.stdout)
        self.assertIn("windeployqt", done.stdout)

    def test_a_manifest_without_a_feature_the_program_uses_fails_naming_it(self):
        cases = {
            "windeployqt": "qt_generate_deploy_app_script at varnolek/CMakeLists.txt:",
            "sessionmanager": "QT_CONFIG(sessionmanager) at varnolek/ui/main_window.cpp:",
        }
        for feature, place in cases.items():
            with self.subTest(feature=feature):
                manifest = copy.deepcopy(self.manifest)
                program_qtbase(manifest)["features"].remove(feature)
                self.assert_fails_naming(manifest, feature, place)

    def test_default_features_count_only_where_they_are_kept(self):
        # qtbase with its defaults: sessionmanager is one of them, windeployqt is not.
        manifest = copy.deepcopy(self.manifest)
        entry = program_qtbase(manifest)
        entry["features"].remove("sessionmanager")
        entry["features"].remove("windeployqt")
        del entry["default-features"]
        done = self.check(manifest)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("\n  windeployqt (", done.stderr)
        self.assertNotIn("sessionmanager", done.stderr)

    def test_a_feature_for_another_platform_is_not_built_on_windows(self):
        for platform, passes in (("windows & !static", True), ("linux", False), ("!windows", False)):
            with self.subTest(platform=platform):
                manifest = copy.deepcopy(self.manifest)
                features = program_qtbase(manifest)["features"]
                features[features.index("sessionmanager")] = {"name": "sessionmanager", "platform": platform}
                done = self.check(manifest)
                self.assertEqual(done.returncode == 0, passes, done.stderr)

    def test_only_the_program_s_dependencies_count(self):
        # The tests feature is not built for the program's folder; a feature named there is no help.
        manifest = copy.deepcopy(self.manifest)
        program_qtbase(manifest)["features"].remove("sessionmanager")
        tests = manifest["features"]["tests"]["dependencies"]
        next(d for d in tests if isinstance(d, dict) and d["name"] == "qtbase")["features"].append("sessionmanager")
        self.assert_fails_naming(manifest, "sessionmanager", "main_window.cpp")

    def test_another_baseline_asks_for_the_table_to_be_brought_up_to_date(self):
        manifest = copy.deepcopy(self.manifest)
        manifest["builtin-baseline"] = "0" * 40
        done = self.check(manifest)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("bring QTBASE_* up to date", done.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
