package kpx.core.protocol.slip;

/**
 * Dials, watches and hangs up one SLIP connection through the native library
 * Dialwick. The library keeps one connection for the whole process.
 */
public class SlipOperation {
    static {
        System.loadLibrary("Dialwick");
    }

    public SlipOperation() {
    }

    /**
     * Dials the phonebook entry KPX_SLIP_{FP|BP}_number_COMport (kind 30000:
     * FP, 30001: BP): 0 when connected, -402 when the dial failed.
     */
    public native int rasConnect(int port, int kind, int number, int unused);

    /** Hangs the connection up: 0, or -402 when that failed. */
    public native int rasHangUp(int unused);

    /**
     * 30008 connected, 30009 not connected, -403 the connection reports an
     * error, -402 the status could not be read.
     */
    public native int rasStatus(int unused);

    /** The text of the last RAS result code. */
    public native String rasGetError(int unused);
}
