import com.zar.auth.AuthService;
import java.util.Vector;
import kpx.core.protocol.slip.SlipOperation;
import qdx.util.Keystash;

/**
 * Calls the native bridges from the command line, as their Java host does:
 *
 * <pre>
 * java -Djava.library.path=build/lib -cp build/java BridgeDemo keystash read KEY
 * java ... BridgeDemo keystash get KEY NAME
 * java ... BridgeDemo dialwick OPERATION...
 *     OPERATION: connect PORT KIND NUMBER | status | error | hangup
 * java ... BridgeDemo grouplatch GROUP [DOMAIN]
 * </pre>
 *
 * KEY is a key below HKEY_LOCAL_MACHINE ("SOFTWARE\Vendor\Product"). Dialwick
 * keeps its connection for the life of the process, so one run takes a
 * series of operations. Each call prints one line "method(arguments) = result";
 * the values read follow, one a line, name and text separated by a tab.
 */
public final class BridgeDemo {
    private static final String USAGE = String.join("\n",
            "usage: BridgeDemo keystash read KEY",
            "       BridgeDemo keystash get KEY NAME",
            "       BridgeDemo dialwick (connect PORT KIND NUMBER | status | error | hangup)...",
            "       BridgeDemo grouplatch GROUP [DOMAIN]",
            "KEY: a key below HKEY_LOCAL_MACHINE; KIND: 30000 (FP) or 30001 (BP)");

    private BridgeDemo() {
    }

    public static void main(String[] args) {
        int code;
        try {
            code = run(args);
        } catch (UnsatisfiedLinkError e) {
            System.err.println("cannot load the library: " + e.getMessage());
            code = 1;
        }
        System.exit(code);
    }

    private static int usage(String message) {
        System.err.println("ERROR: " + message);
        System.err.println(USAGE);
        return 2;
    }

    private static int run(String[] args) {
        if (args.length == 0) {
            return usage("no library named.");
        }
        switch (args[0]) {
            case "keystash":
                return keystash(args);
            case "dialwick":
                return dialwick(args);
            case "grouplatch":
                return grouplatch(args);
            default:
                return usage("unknown library \"" + args[0] + "\".");
        }
    }

    private static int keystash(String[] args) {
        if (args.length == 3 && args[1].equals("read")) {
            Vector<Object> names = new Vector<>();
            Vector<Object> values = new Vector<>();
            boolean ok = new Keystash().readRegistryValues(args[2], names, values);
            System.out.println("readRegistryValues(" + args[2] + ") = " + ok);
            for (int i = 0; i < Math.max(names.size(), values.size()); i++) {
                System.out.println((i < names.size() ? names.get(i) : "") + "\t"
                        + (i < values.size() ? values.get(i) : ""));
            }
            return 0;
        }
        if (args.length == 4 && args[1].equals("get")) {
            Vector<Object> result = new Vector<>();
            boolean ok = new Keystash().getRegistryValue(args[2], args[3], result);
            System.out.println("getRegistryValue(" + args[2] + ", " + args[3] + ") = " + ok);
            for (Object value : result) {
                System.out.println(args[3] + "\t" + value);
            }
            return 0;
        }
        return usage("keystash takes read KEY or get KEY NAME.");
    }

    private static int dialwick(String[] args) {
        if (args.length == 1) {
            return usage("dialwick needs at least one operation.");
        }
        // Checked whole before the library is called: a typing error never
        // leaves a connection dialled.
        for (int i = 1; i < args.length; i++) {
            if (args[i].equals("connect")) {
                if (i + 3 >= args.length) {
                    return usage("connect takes PORT KIND NUMBER.");
                }
                for (int j = i + 1; j <= i + 3; j++) {
                    if (!isInt(args[j])) {
                        return usage("\"" + args[j] + "\" is not a number.");
                    }
                }
                i += 3;
            } else if (!args[i].equals("status") && !args[i].equals("error") && !args[i].equals("hangup")) {
                return usage("unknown dialwick operation \"" + args[i] + "\".");
            }
        }
        SlipOperation slip = new SlipOperation();
        for (int i = 1; i < args.length; i++) {
            switch (args[i]) {
                case "connect": {
                    int port = Integer.parseInt(args[i + 1]);
                    int kind = Integer.parseInt(args[i + 2]);
                    int number = Integer.parseInt(args[i + 3]);
                    System.out.println("rasConnect(" + port + ", " + kind + ", " + number + ") = "
                            + slip.rasConnect(port, kind, number, 0));
                    i += 3;
                    break;
                }
                case "status":
                    System.out.println("rasStatus() = " + slip.rasStatus(0));
                    break;
                case "error":
                    System.out.println("rasGetError() = " + slip.rasGetError(0));
                    break;
                default:
                    System.out.println("rasHangUp() = " + slip.rasHangUp(0));
                    break;
            }
        }
        return 0;
    }

    private static boolean isInt(String text) {
        try {
            Integer.parseInt(text);
            return true;
        } catch (NumberFormatException e) {
            return false;
        }
    }

    private static int grouplatch(String[] args) {
        if (args.length != 2 && args.length != 3) {
            return usage("grouplatch takes GROUP [DOMAIN].");
        }
        String domain = args.length == 3 ? args[2] : "";
        boolean member = new AuthService().zar_JNI_Trivault_IsProcessUserInGroupW(args[1], domain);
        System.out.println("zar_JNI_Trivault_IsProcessUserInGroupW(" + args[1] + ", " + domain + ") = " + member);
        return 0;
    }
}
