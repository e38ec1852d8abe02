// The farm ground's light: two lightmaps over the farm's square (lightmapRect: the world x and z
// of its corner, then 1 / its width and depth), white where the ground is open, black under what
// stands on it, cross-faded by lightmapFade.x (0 the first, 1 the second). Nine taps a unit and a
// quarter apart soften the pictures' blocks into shade around the buildings.
uniform sampler2D lightmap1;
uniform sampler2D lightmap2;
uniform vec4 lightmapFade;
uniform vec4 lightmapRect;

float lightmapOpen( sampler2D map, vec2 uv, vec2 step )
{
	float sum = 0.0;
	for( int i = -1; i <= 1; ++i )
		for( int j = -1; j <= 1; ++j )
			sum += texture2D( map, uv + vec2( float( i ), float( j ) ) * step ).r;
	return sum / 9.0;
}

float lightmapShade( vec2 groundXZ )
{
	vec2 uv = ( groundXZ - lightmapRect.xy ) * lightmapRect.zw;
	vec2 step = 1.25 * lightmapRect.zw;
	float open = mix( lightmapOpen( lightmap1, uv, step ), lightmapOpen( lightmap2, uv, step ),
	                  clamp( lightmapFade.x, 0.0, 1.0 ) );
	return 0.55 + 0.45 * open;
}
