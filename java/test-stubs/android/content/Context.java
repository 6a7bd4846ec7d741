package android.content;

/**
 * Stand-in for Android's application context, so that the Java class compiles and runs on a JVM off
 * Android: its tests, and servers, which get it installed as {@code ostyx-android-context.jar}.
 * Never put it in an Android app: the platform has the real class.
 */
public abstract class Context {}
