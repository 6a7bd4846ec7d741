package android.content;

/**
 * Stand-in for Android's application context, so the Java class and its tests compile and run on a
 * desktop JVM. Test classpaths only; never shipped.
 */
public abstract class Context {}
