import com.zar.auth.AuthService;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** Grouplatch, answered by the Trivault stand-in from the process user's real groups. */
final class GrouplatchCases {
    private GrouplatchCases() {
    }

    static void register() {
        BridgeTests.add("grouplatch.membership", GrouplatchCases::membership);
        BridgeTests.add("grouplatch.texts_refused", GrouplatchCases::textsRefused);
        BridgeTests.add("grouplatch.missing_trivault", GrouplatchCases::missingTrivault);
        BridgeTests.add("grouplatch.trivault_without_group_check", GrouplatchCases::trivaultWithoutGroupCheck);
        BridgeTests.add("grouplatch.threads", GrouplatchCases::threads);
        BridgeTests.add("grouplatch.demo", GrouplatchCases::demo);
    }

    /**
     * What a case runs in a JVM of its own (BridgeTests --probe ...):
     * "groups NAME..." prints NAME=true|false for each name (the machine's own
     * domain); "load" prints how loading Grouplatch went.
     */
    static int probe(String[] args) {
        if (args[0].equals("groups")) {
            AuthService auth = new AuthService();
            for (String group : Arrays.copyOfRange(args, 1, args.length)) {
                System.out.println(group + "=" + auth.zar_JNI_Trivault_IsProcessUserInGroupW(group, ""));
            }
            return 0;
        }
        if (args[0].equals("load")) {
            try {
                new AuthService();
                System.out.println("loaded");
            } catch (UnsatisfiedLinkError e) {
                System.out.println("UnsatisfiedLinkError: " + e.getMessage());
            }
            return 0;
        }
        return 2;
    }

    private static String id(String... args) throws Exception {
        List<String> command = new ArrayList<>(List.of("id"));
        command.addAll(Arrays.asList(args));
        BridgeTests.Result r = BridgeTests.run(command);
        BridgeTests.equal(0, r.code, "id " + String.join(" ", args));
        return r.out.trim();
    }

    /** Group names of the host, from its group database. */
    private static List<String> hostGroups() throws Exception {
        BridgeTests.Result r = BridgeTests.run(List.of("getent", "group"));
        List<String> names = new ArrayList<>();
        for (String line : r.out.split("\n")) {
            if (!line.isEmpty()) {
                names.add(line.substring(0, line.indexOf(':')));
            }
        }
        return names;
    }

    /**
     * The user's primary group and a supplementary one are groups of the
     * user; a group of the host the user is not in, and a name no group
     * has, are not. A process without supplementary groups is given two when
     * it may (root, through setpriv), and the check runs in that process.
     */
    private static void membership() throws Exception {
        String primary = id("-gn");
        List<String> supplementary = new ArrayList<>(Arrays.asList(id("-Gn").split(" ")));
        supplementary.remove(primary);
        List<String> prefix = new ArrayList<>();
        if (supplementary.isEmpty()) {
            if (!id("-u").equals("0")) {
                throw new BridgeTests.Skip("the user has no supplementary group and cannot be given one");
            }
            for (String name : hostGroups()) {
                if (!name.equals(primary) && supplementary.size() < 2) {
                    supplementary.add(name);
                }
            }
            prefix.addAll(List.of("setpriv", "--groups", String.join(",", supplementary), "--"));
        }
        String outsider = null;
        for (String name : hostGroups()) {
            if (!name.equals(primary) && !supplementary.contains(name)) {
                outsider = name;
                break;
            }
        }
        Map<String, Boolean> expected = new LinkedHashMap<>();
        expected.put(primary, true);
        for (String group : supplementary) {
            expected.put(group, true);
        }
        expected.put(primary.toUpperCase(), true);  // Windows names ignore case
        if (outsider != null) {
            expected.put(outsider, false);
        }
        expected.put("no-such-group-qvn", false);
        List<String> command = new ArrayList<>(prefix);
        command.addAll(BridgeTests.javaCommand(List.of("-Xcheck:jni"), "--probe", "groups"));
        command.addAll(expected.keySet());
        BridgeTests.Result r = BridgeTests.run(command);
        BridgeTests.equal(0, r.code, "the probe: " + r.err);
        StringBuilder want = new StringBuilder();
        expected.forEach((group, member) -> want.append(group).append('=').append(member).append('\n'));
        BridgeTests.equal(want.toString(), r.out, "answers" + (prefix.isEmpty() ? "" : " (under " + prefix + ")"));
        BridgeTests.equal("", r.err, "standard error of the probe");
        System.out.println("# checked " + expected.keySet() + (prefix.isEmpty() ? "" : " under " + prefix));
    }

    private static void textsRefused() throws Exception {
        String primary = id("-gn");
        AuthService auth = new AuthService();
        BridgeTests.check(auth.zar_JNI_Trivault_IsProcessUserInGroupW(primary, ""), "the primary group");
        BridgeTests.check(auth.zar_JNI_Trivault_IsProcessUserInGroupW(primary, "."), "the domain \".\"");
        BridgeTests.simwin("set", "computer_name", "LAB-PC7");
        BridgeTests.check(auth.zar_JNI_Trivault_IsProcessUserInGroupW(primary, "lab-pc7"), "the machine's name");
        Object[][] refused = {
            {null, ""},
            {primary, null},
            {null, null},
            {primary + "\u0000other", ""},  // a NUL would cut the name back to the primary group
            {primary, "\u0000"},
            {primary, "CORP-DOMAIN-QVN"},    // a domain this machine does not know
            {"", ""},
        };
        for (Object[] c : refused) {
            BridgeTests.check(!auth.zar_JNI_Trivault_IsProcessUserInGroupW((String) c[0], (String) c[1]),
                    "(" + c[0] + ", " + c[1] + ") answered true");
        }
    }

    /** Runs the load probe with only the given libraries beside each other. */
    private static String loadWith(Map<String, Path> libraries) throws Exception {
        Path dir = Files.createTempDirectory("grouplatch-");
        try {
            for (Map.Entry<String, Path> library : libraries.entrySet()) {
                Files.copy(library.getValue(), dir.resolve(library.getKey()));
            }
            BridgeTests.Result r = BridgeTests.run(BridgeTests.javaCommand(dir.toString(), "BridgeTests", List.of(),
                    "--probe", "load"));
            BridgeTests.equal(0, r.code, "the probe: " + r.err);
            return r.out.trim();
        } finally {
            BridgeTests.deleteTree(dir);
        }
    }

    private static Path builtLibrary(String name) {
        return Path.of(System.getProperty("java.library.path"), name);
    }

    private static void missingTrivault() throws Exception {
        String alone = loadWith(Map.of("libGrouplatch.so", builtLibrary("libGrouplatch.so")));
        BridgeTests.check(alone.startsWith("UnsatisfiedLinkError: ") && alone.contains("libTrivault.so"),
                "loaded without Trivault: " + alone);
        // Beside its Trivault, the copy loads: RUNPATH $ORIGIN finds it.
        BridgeTests.equal("loaded", loadWith(Map.of("libGrouplatch.so", builtLibrary("libGrouplatch.so"),
                "libTrivault.so", builtLibrary("libTrivault.so"))), "loaded beside Trivault");
    }

    private static void trivaultWithoutGroupCheck() throws Exception {
        String result = loadWith(Map.of("libGrouplatch.so", builtLibrary("libGrouplatch.so"), "libTrivault.so",
                Path.of(BridgeTests.property("qvn.trivaultWithoutGroupCheck"))));
        BridgeTests.check(result.startsWith("UnsatisfiedLinkError: ")
                && result.contains("zar_Trivault_IsProcessUserInGroupW"), "loaded without the function: " + result);
    }

    private static void threads() throws Exception {
        String primary = id("-gn");
        BridgeTests.onThreads(8, () -> {
            AuthService auth = new AuthService();
            for (int i = 0; i < 200; i++) {
                BridgeTests.check(auth.zar_JNI_Trivault_IsProcessUserInGroupW(primary, ""), "the primary group");
                BridgeTests.check(!auth.zar_JNI_Trivault_IsProcessUserInGroupW("no-such-group-qvn", ""),
                        "a group no one has");
            }
        });
    }

    private static void demo() throws Exception {
        String primary = id("-gn");
        String lib = System.getProperty("java.library.path");
        BridgeTests.Result r = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(), "grouplatch",
                primary));
        BridgeTests.equal("zar_JNI_Trivault_IsProcessUserInGroupW(" + primary + ", ) = true\n", r.out, "output");
        r = BridgeTests.run(BridgeTests.javaCommand(lib, "BridgeDemo", List.of(), "grouplatch", primary,
                "CORP-DOMAIN-QVN"));
        BridgeTests.equal("zar_JNI_Trivault_IsProcessUserInGroupW(" + primary + ", CORP-DOMAIN-QVN) = false\n", r.out,
                "output for a foreign domain");
        Path dir = Files.createTempDirectory("no-trivault-");
        try {
            Files.copy(builtLibrary("libGrouplatch.so"), dir.resolve("libGrouplatch.so"));
            r = BridgeTests.run(BridgeTests.javaCommand(dir.toString(), "BridgeDemo", List.of(), "grouplatch",
                    primary));
            BridgeTests.equal(1, r.code, "exit code without Trivault");
            BridgeTests.check(r.err.startsWith("cannot load the library: ") && r.err.contains("libTrivault.so"),
                    "message without Trivault: " + r.err);
        } finally {
            BridgeTests.deleteTree(dir);
        }
    }
}
