// The farm ground's light: two lightmaps over the farm's square (lightmapRect: the world x and z
// of its corner, then 1 / its width and depth), white where the ground is open, dark under what
// stands on it and softened into shade around it when they are baked, cross-faded by
// lightmapFade.x (0 the first, 1 the second).
uniform sampler2D lightmap1;
uniform sampler2D lightmap2;
uniform vec4 lightmapFade;
uniform vec4 lightmapRect;

float lightmapShade( vec2 groundXZ )
{
	vec2 uv = ( groundXZ - lightmapRect.xy ) * lightmapRect.zw;
	float open = mix( texture2D( lightmap1, uv ).r, texture2D( lightmap2, uv ).r, clamp( lightmapFade.x, 0.0, 1.0 ) );
	return 0.55 + 0.45 * open;
}
